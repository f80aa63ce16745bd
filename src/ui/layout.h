// Each window's controls as data: name, kind, container, rectangle in twips, caption and
// flags. The windows create their controls from these tables in one loop, and tests walk the
// same tables.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "what_topic_ids.h"

namespace meresszim {

enum class ControlKind { OptionButton, Frame, Button, PictureButton, TextBox, Label, WrappingLabel, Grid, ListBox, Rectangle };

struct ControlSpec {
  std::string_view name;
  ControlKind kind;
  std::string_view container;  // empty: the window itself
  int left, top, width, height;
  std::string_view caption;
  std::string_view toolTip;
  std::uint32_t whatsThisHelpID;  // its What's This popup in the help file's "WhatTopic.txt"; 0: none
  bool hidden = false;
  bool disabled = false;
};

// Created in this order, so a control lies above the ones before it in the same container.
inline constexpr std::array kForm1Controls = {
    ControlSpec{"Option1", ControlKind::OptionButton, "", 120, 0, 2175, 375, "Egyedi mérés szimulációja", "", whats_this::form1::Option1},
    ControlSpec{"Option2", ControlKind::OptionButton, "", 2640, 0, 3255, 375, "Mérési sorozat automatikus végrehajtása", "", whats_this::form1::Option2},
    ControlSpec{"Frame1", ControlKind::Frame, "", 0, 360, 6015, 4815, "Mérési sorozat automatikus végrehajtása", "", whats_this::form1::Frame1, true},
    ControlSpec{"Frame4", ControlKind::Frame, "", 5880, 360, 6015, 4815, "Egyedi mérés szimulációja", "", whats_this::form1::Frame4},
    ControlSpec{"Command4", ControlKind::Button, "", 1920, 5280, 1815, 375, "Súgó", "Megnyitja a programhoz tartozó Súgót", whats_this::form1::Command4},
    ControlSpec{"Command2", ControlKind::Button, "", 4080, 5280, 1815, 375, "Kilép", "Kilépés a programból", whats_this::form1::Command2},
    ControlSpec{"Text1", ControlKind::TextBox, "", 840, 5280, 735, 375, "", "", 0, true},  // never shown, so it needs no popup
    ControlSpec{"Label5", ControlKind::Label, "Frame4", 360, 480, 2055, 255, "Bemenő adatok táblázata:", "", whats_this::form1::Label5},
    ControlSpec{"MSFlexGrid1", ControlKind::Grid, "Frame4", 240, 720, 5655, 2295, "", "", whats_this::form1::MSFlexGrid1},
    ControlSpec{"Frame2", ControlKind::Frame, "Frame4", 240, 3240, 4095, 855, "Eredmény", "", whats_this::form1::Frame2},
    ControlSpec{"Label4", ControlKind::Label, "Frame2", 120, 360, 1935, 255, "A kísérlet eredménye:", "", whats_this::form1::Label4},
    ControlSpec{"Text4", ControlKind::TextBox, "Frame4", 2040, 3480, 2055, 375, "", "", whats_this::form1::Text4},
    ControlSpec{"Command1", ControlKind::PictureButton, "Frame4", 4440, 3360, 1455, 735, "Számol",
                "Elindítja a számolást a megadott paraméterekkel", whats_this::form1::Command1, false, true},
    ControlSpec{"Command3", ControlKind::Button, "Frame4", 4440, 4200, 1455, 375, "Fájl megnyitása...", "A mentés beállításai", whats_this::form1::Command3},
    ControlSpec{"Label1", ControlKind::Label, "Frame4", 120, 4320, 4320, 315, "", "", whats_this::form1::Label1},
    ControlSpec{"Edit", ControlKind::TextBox, "Frame4", 1320, 1800, 1575, 375, "", "", whats_this::form1::Edit, true},
    ControlSpec{"Label2", ControlKind::WrappingLabel, "Frame1", 360, 480, 5160, 2475, "", "", whats_this::form1::Label2},
    ControlSpec{"Command5", ControlKind::Button, "Frame1", 4200, 3120, 1455, 375, "Tallózás...", "", whats_this::form1::Command5},
    ControlSpec{"Label3", ControlKind::Label, "Frame1", 360, 3240, 3735, 255, "", "", whats_this::form1::Label3},
    ControlSpec{"Command6", ControlKind::PictureButton, "Frame1", 720, 3600, 1815, 735, "Start", "", whats_this::form1::Command6, false, true},
    ControlSpec{"Shape1", ControlKind::Rectangle, "Frame1", 3720, 3840, 1995, 255, "", "", whats_this::form1::Shape1},
    ControlSpec{"Shape2", ControlKind::Rectangle, "Frame1", 3720, 3840, 1215, 255, "", "", whats_this::form1::Shape2, true},
};

// Keyboard focus order of the main window.
inline constexpr std::array<std::string_view, 12> kForm1TabOrder = {
    "Command4", "Command2", "Option1", "Option2",     "Command1", "Command3",
    "Command6", "Command5", "Edit",    "MSFlexGrid1", "Text1",    "Text4"};

inline constexpr int kForm1ClientHeight = 5745;
inline constexpr int kForm1OuterWidth = 6115;
// Each side of the fixed border; what is left of the outer width holds one 6015-twip frame whole.
inline constexpr int kWindowBorderTwips = 45;

inline constexpr std::array kForm2Controls = {
    ControlSpec{"Command1", ControlKind::Button, "", 2640, 840, 1215, 375, "O K", "", whats_this::form2::Command1},
    ControlSpec{"Command2", ControlKind::Button, "", 2640, 1320, 1215, 375, "Mégse", "", whats_this::form2::Command2},
    ControlSpec{"List1", ControlKind::ListBox, "", 240, 840, 2175, 1620, "", "", whats_this::form2::List1},
    ControlSpec{"Label1", ControlKind::WrappingLabel, "", 240, 120, 3495, 555,
                "Jelölje ki a faktorokat tartalmazó oszlopokat:", "", whats_this::form2::Label1},
};
inline constexpr int kForm2ClientWidth = 3960;
inline constexpr int kForm2ClientHeight = 2625;

}  // namespace meresszim
