// Numbers of the help file "Sugo.chm": the What's This popup of every control in its text file
// "WhatTopic.txt", and the context numbers of its topics (the [MAP] of Sugo.hhp).
// A control's What's This help is HH_DISPLAY_TEXT_POPUP with the file "<folder>/Sugo.chm::/WhatTopic.txt"
// and idString set to the control's number below.
#pragma once

#include <cstdint>

namespace meresszim::whats_this {

inline constexpr char kPopupFile[] = "WhatTopic.txt";

namespace form1 {
inline constexpr std::uint32_t Option1 = 101;
inline constexpr std::uint32_t Option2 = 102;
inline constexpr std::uint32_t Frame1 = 103;
inline constexpr std::uint32_t Frame4 = 104;
inline constexpr std::uint32_t Command4 = 105;
inline constexpr std::uint32_t Command2 = 106;
inline constexpr std::uint32_t Label5 = 107;
inline constexpr std::uint32_t MSFlexGrid1 = 108;
inline constexpr std::uint32_t Edit = 109;
inline constexpr std::uint32_t Frame2 = 110;
inline constexpr std::uint32_t Label4 = 111;
inline constexpr std::uint32_t Text4 = 112;
inline constexpr std::uint32_t Command1 = 113;
inline constexpr std::uint32_t Command3 = 114;
inline constexpr std::uint32_t Label1 = 115;
inline constexpr std::uint32_t Label2 = 116;
inline constexpr std::uint32_t Command5 = 117;
inline constexpr std::uint32_t Label3 = 118;
inline constexpr std::uint32_t Command6 = 119;
// The two rectangles of the progress bar share one text.
inline constexpr std::uint32_t Shape1 = 120;
inline constexpr std::uint32_t Shape2 = 120;
}  // namespace form1

namespace form2 {
inline constexpr std::uint32_t Label1 = 201;
inline constexpr std::uint32_t List1 = 202;
inline constexpr std::uint32_t Command1 = 203;
inline constexpr std::uint32_t Command2 = 204;
}  // namespace form2

}  // namespace meresszim::whats_this

namespace meresszim::help_topics {

// For HH_HELP_CONTEXT (HHDisplayTopicID).
inline constexpr std::uint32_t Sugo = 10;
inline constexpr std::uint32_t Ablak = 20;
inline constexpr std::uint32_t EgyediMeres = 30;
inline constexpr std::uint32_t Eredmenyfajl = 40;
inline constexpr std::uint32_t Sorozat = 50;
inline constexpr std::uint32_t Oszlopok = 60;
inline constexpr std::uint32_t Uzenetek = 70;
inline constexpr std::uint32_t Eszkozok = 80;
inline constexpr std::uint32_t SugoHasznalata = 90;

}  // namespace meresszim::help_topics
