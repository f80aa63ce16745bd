// The help class: a general-purpose wrapper around the HTML Help viewer. A caller sets
// properties and then calls a command; commands read their inputs from the properties and
// some write results back (the resolved help file, the registry findings, the viewer's
// window handle). Help files given by bare name are found through the registered help files
// or next to the program; files can be registered and unregistered; the installed viewer and
// browser components can be checked against minimum versions. The class reports every
// problem in its own message boxes, captioned "HTML Help Class", and raises nothing.
//
// Members appear in the order of the class's interface slots. Strings handed to the viewer
// keep the difference between absent (never set, or reset) and empty; getters read an
// absent string as empty.
#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "helpviewer/html_help_api.h"
#include "platform/message_box.h"
#include "platform/platform_services.h"
#include "platform/registry.h"
#include "platform/string_resources.h"
#include "platform/window_services.h"

namespace meresszim {

// What the display commands and text popups run on besides the platform services: the help
// viewer's HtmlHelpA, the window-level calls, and the program's string table.
struct ViewerServices {
  HtmlHelpApi& viewer;
  WindowServices& windows;
  const StringResources& strings;
};

class HTMLHelp final {
 public:
  // Without viewer services the display commands, popups and window commands behave as with a
  // viewer that cannot be loaded: they skip the call and leave HHWndHandle alone.
  explicit HTMLHelp(const PlatformServices& platform);
  HTMLHelp(const PlatformServices& platform, const ViewerServices& viewer);

  // Open slots for a caller; the class never reads or writes them.
  std::any frm;
  std::int32_t hwnd = 0;
  std::int32_t lpPrevWndFunc = 0;

  // Removes the "Jump to URL" item (command 0xEFFF) from the window's system menu.
  void HHDeleteJumpURLSysMenu(WindowHandle HH_hWnd);
  // The display commands open the viewer on CHMFile after resolving it, and store the handle
  // the viewer returns in HHWndHandle. The owner is CallingForm only when HHShowOnTop is set.
  void HHDisplayTopicURL(WindowHandle CallingForm = 0);
  void HHDisplayTopicID(WindowHandle CallingForm = 0);
  void HHDisplaySearch(WindowHandle CallingForm = 0);
  // Opens the file at its default topic, then looks up HHKeyword.
  void HHDisplayKeyword(WindowHandle CallingForm = 0);
  void HHDisplayIndex(WindowHandle CallingForm = 0);
  void HHDisplayContents(WindowHandle CallingForm = 0);
  void HHDisplayALink(WindowHandle CallingForm = 0);

  // Registers the file's folder under its bare name; needs a path to an existing file.
  // When a registration is written, FileToRegister is left holding the bare name.
  void HHRegister(std::string& FileToRegister);
  // Removes the registration of the file's bare name, which FileToUnRegister is left holding.
  void HHUnRegister(std::string& FileToUnRegister);
  // No value for an empty name, false otherwise: the findings go to HHRegFileName,
  // HHRegFilePath and HHRegFileExists.
  std::optional<bool> HHCheckRegistry(const std::string& FileToCheck);

  // Closes every viewer window; HHWndHandle keeps the last handle.
  void HHClose();
  // Shows a text popup at the mouse cursor, owned by CallingForm, from the source chosen by
  // HHPopupType: 1 an entry of HHPopupFile inside CHMFile, 2 a string resource, 4 HHPopupText.
  // Once a popup has been handed to the viewer, the colours, font and styles are back at
  // their defaults.
  void HHDisplayPopup(WindowHandle CallingForm);
  // Puts the window into What's This help mode.
  void HHInvokeWhatsThisHelp(WindowHandle CallingForm);

  // Detects both components and checks them against the minimums selected by the codes.
  bool HHVerifyMinConfig(std::int32_t MinHHVersion, std::int32_t MinIEVersion);
  // Resolves a bare name through the registry or the program's folder, rewriting FileToFind,
  // and tells whether the file exists.
  bool EnsureFileExists(std::string& FileToFind);
  std::string HHSetHelpFile(std::int16_t intSelHelpFile) const;

  void SetHHWindow(std::optional<std::string> vData);
  std::string HHWindow() const;
  void SetHHTopicURL(std::optional<std::string> vData);
  std::string HHTopicURL() const;
  void SetHHTopicID(std::int32_t vData);
  std::int32_t HHTopicID() const;
  void SetHHMsgTitle(std::optional<std::string> vData);
  std::string HHMsgTitle() const;
  void SetHHMsgText(std::optional<std::string> vData);
  std::string HHMsgText() const;
  void SetHHKeyword(std::optional<std::string> vData);
  std::string HHKeyword() const;
  void SetHHDefaultURL(std::optional<std::string> vData);
  std::string HHDefaultURL() const;
  void SetHHALink(std::optional<std::string> vData);
  std::string HHALink() const;
  void SetCHMFile(std::optional<std::string> vData);
  std::string CHMFile() const;
  void SetHHShowOnTop(bool vData);
  bool HHShowOnTop() const;
  std::string HHRegFileName() const;
  std::string HHRegFilePath() const;
  bool HHRegFileExists() const;
  void SetHHPopupFile(std::optional<std::string> vData);
  void SetHHPopupID(std::int32_t vData);
  void SetHHPopupText(std::optional<std::string> vData);
  void SetHHPopupType(std::int32_t vData);
  void SetHHPopupTextColor(ColorRef vData);
  void SetHHPopupBackColor(ColorRef vData);
  void SetHHPopupCustomTextColor(ColorRef vData);
  void SetHHPopupCustomBackColor(ColorRef vData);
  void SetHHPopupCustomColors(bool vData);
  bool HHPopupCustomColors() const;
  void SetHHPopupTextFont(std::optional<std::string> vData);
  void SetHHPopupTextSize(std::optional<std::string> vData);
  void SetHHPopupTextBold(bool vData);
  void SetHHPopupTextItalic(bool vData);
  void SetHHPopupTextUnderline(bool vData);
  bool HHInstalled();
  std::string HHVersion();
  std::string IEVersion();
  std::string HHFriendlyName();
  std::string IEFriendlyName();
  // Returns the handle of the HTML Help window opened by one of the Display* methods except
  // HHDisplayPopup.
  WindowHandle HHWndHandle();

 private:
  struct RegistryValue {
    std::string ValueName;
    std::string ValueLine;
  };
  // A component whose version the class detects, with its registration and messages.
  struct Component {
    std::string_view classKey;
    std::string_view notRegistered;
    std::string_view notInLocation;
  };

  int ShowMessage(std::string text, MessageBoxStyle icon);
  int MsgCritical(std::string text);
  int MsgExclamation(std::string text);
  int MsgInformation(std::string text);

  // Steps shared by the display commands.
  bool ResolveCHMFile();
  WindowHandle OwnerFor(std::string_view command, WindowHandle CallingForm);
  std::string WindowTarget() const;
  bool HHWindowIsBlank() const;
  void CallViewerForWindow(WindowHandle owner, const std::string& target, std::uint32_t command,
                           std::uintptr_t data);
  void DisplayLookup(std::string_view command, WindowHandle CallingForm, std::uint32_t lookupCommand,
                     const std::optional<std::string>& names, bool openDefaultTopicFirst);
  std::string PopupFontString() const;
  void ResetPopupStyle();

  bool IsValidCHMFile(const std::string& name);
  bool IsValidPopupFile(const std::string& name);
  // The registry check behind HHCheckRegistry; true when it found a registration this time.
  bool CheckRegistration(const std::string& FileToCheck);
  RegistryValue FindRegistryValue(std::string rootName, std::string keyPath, std::string& workText,
                                  const std::string& valueName);
  std::optional<std::string> ReadStringValue(RegistryKeyHandle key, const RegistryValueInfo& value);
  static std::optional<RegistryRoot> RootKeyFromName(std::string rootName);

  void DetectVersion(const Component& component, std::string& version);
  void DetectHHVersion();
  void DetectIEVersion();
  void SetHHFriendlyName();
  void SetIEFriendlyName();
  std::string GetFileVersionText(const std::string& path);
  std::string ToLongPath(const std::string& path);
  static std::string TrimAtNull(std::string_view text);
  bool CheckRegistryKey(const std::string& keyPath);
  int GetOSFamily();

  PlatformServices m_platform;
  // Not owned; null when the class was made without viewer services.
  HtmlHelpApi* m_viewer = nullptr;
  WindowServices* m_windows = nullptr;
  const StringResources* m_strings = nullptr;

  std::optional<std::string> m_CHMFile;
  std::optional<std::string> m_HHALink;
  std::optional<std::string> m_HHDefaultURL;
  bool m_installed = false;
  std::optional<std::string> m_HHKeyword;
  std::optional<std::string> m_HHMsgText;
  std::optional<std::string> m_HHMsgTitle;
  bool m_HHShowOnTop = false;
  std::int32_t m_HHTopicID = 0;
  std::optional<std::string> m_HHTopicURL;
  std::optional<std::string> m_HHWindow;
  std::string m_HHRegFileName;
  std::string m_HHRegFilePath;
  bool m_HHRegFileExists = false;
  std::optional<std::string> m_HHPopupFile;
  std::int32_t m_HHPopupType = 0;
  std::optional<std::string> m_HHPopupText;
  std::int32_t m_HHPopupID = 0;
  ColorRef m_HHPopupTextColor = 0;
  ColorRef m_HHPopupBackColor = 0;
  ColorRef m_HHPopupCustomTextColor = 0;
  ColorRef m_HHPopupCustomBackColor = 0;
  bool m_HHPopupCustomColors = false;
  std::optional<std::string> m_HHPopupTextFont;
  std::optional<std::string> m_HHPopupTextSize;
  bool m_HHPopupTextBold = false;
  bool m_HHPopupTextItalic = false;
  bool m_HHPopupTextUnderline = false;
  std::string m_HHVersion;
  std::string m_IEVersion;
  std::string m_HHFriendlyName;
  std::string m_IEFriendlyName;
  WindowHandle m_HHWndHandle = 0;
};

}  // namespace meresszim
