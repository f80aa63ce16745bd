; The Windows installer of Mérések szimulációja: the program's folder as it is built, a
; Start-menu entry, a desktop shortcut when chosen, and an uninstaller. Installs for the current
; user (no administrator needed) or, from an administrator, for all users; /S installs silently
; (with /AllUsers or /CurrentUser to choose, /DesktopShortcut for the desktop shortcut). The
; uninstaller removes only what was installed: the users' own "Adatok" folders in Documents stay.
;
; makensis -DVERSION=1.0.0 -DPROGRAM_DIR=<folder> -DICON=<.ico> -DUNINSTALL_LIST=<.nsh> -DOUTPUT=<setup.exe> installer.nsi

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma

!ifndef VERSION | PROGRAM_DIR | OUTPUT | ICON | UNINSTALL_LIST
  !error "VERSION, PROGRAM_DIR, OUTPUT, ICON and UNINSTALL_LIST must be defined"
!endif

!define PRODUCT "Mérések szimulációja"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\meresszim"
; Qt's file dialog keeps its last folder and history here, one key for every Qt program of a user.
!define QT_FILE_DIALOG_KEY "Software\QtProject\OrganizationDefaults\FileDialog"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
BrandingText "${PRODUCT} ${VERSION}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Meresszim"
!define MULTIUSER_INSTALLMODE_64_BIT
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\meresszim.exe"

!insertmacro MUI_PAGE_WELCOME
!define MULTIUSER_INSTALLMODEPAGE_TEXT_TOP "Telepítheti a programot csak a saját maga számára, vagy a számítógép minden felhasználója számára (ehhez rendszergazdai jog kell). $(^ClickNext)"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS "Telepítés a számítógép minden felhasználója számára"
!define MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER "Telepítés csak a saját magam számára"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; NSIS's Hungarian texts lack those of the page that chooses for whom to install: given here,
; before the language is loaded, they stand instead of the English fallback.
!define MULTIUSER_TEXT_INSTALLMODE_TITLE "Felhasználók kiválasztása"
!define MULTIUSER_TEXT_INSTALLMODE_SUBTITLE "Kik számára telepíti a(z) $(^NameDA) programot?"
!define MULTIUSER_INNERTEXT_INSTALLMODE_TOP "${MULTIUSER_INSTALLMODEPAGE_TEXT_TOP}"
!define MULTIUSER_INNERTEXT_INSTALLMODE_ALLUSERS "${MULTIUSER_INSTALLMODEPAGE_TEXT_ALLUSERS}"
!define MULTIUSER_INNERTEXT_INSTALLMODE_CURRENTUSER "${MULTIUSER_INSTALLMODEPAGE_TEXT_CURRENTUSER}"
!insertmacro MUI_LANGUAGE "Hungarian"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileDescription" "${PRODUCT} – telepítő"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "LegalCopyright" "© Mérések szimulációja fejlesztői"

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${PROGRAM_DIR}\*"
  WriteUninstaller "$INSTDIR\Eltávolítás.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\meresszim.exe" "" "$INSTDIR\meresszim.exe" 0
  ; Where a student looks first to change a mistyped code, or on a shared account.
  CreateShortcut "$SMPROGRAMS\Hallgatói kód módosítása.lnk" "$INSTDIR\meresszim.exe" "--uj-kod" "$INSTDIR\meresszim.exe" 0
  WriteRegStr SHCTX "${KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${KEY}" "DisplayIcon" "$INSTDIR\meresszim.exe"
  WriteRegStr SHCTX "${KEY}" "Publisher" "Mérések szimulációja fejlesztői"
  WriteRegStr SHCTX "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${KEY}" "UninstallString" '"$INSTDIR\Eltávolítás.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${KEY}" "QuietUninstallString" '"$INSTDIR\Eltávolítás.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${KEY}" "EstimatedSize" $0
  ; The file dialog's key is removed at uninstall only when it was not there before the first
  ; install: another Qt program's history is not ours to delete.
  ClearErrors
  ReadRegDWORD $0 SHCTX "${KEY}" "QtFileDialogKeyBefore"
  ${If} ${Errors}
    ClearErrors
    EnumRegValue $0 HKCU "${QT_FILE_DIALOG_KEY}" 0
    ${If} ${Errors}
      WriteRegDWORD SHCTX "${KEY}" "QtFileDialogKeyBefore" 0
    ${Else}
      WriteRegDWORD SHCTX "${KEY}" "QtFileDialogKeyBefore" 1
    ${EndIf}
  ${EndIf}
SectionEnd

Section /o "Parancsikon az asztalon" SecDesktop
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\meresszim.exe" "" "$INSTDIR\meresszim.exe" 0
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "A program 64 bites Windowst igényel." /SD IDOK
    Abort
  ${EndIf}
  !insertmacro MULTIUSER_INIT
  ; The desktop shortcut is offered ticked; a silent install makes it only with /DesktopShortcut.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DesktopShortcut" $1
  ${IfNot} ${Errors}
  ${OrIfNot} ${Silent}
    !insertmacro SelectSection ${SecDesktop}
  ${EndIf}
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\Hallgatói kód módosítása.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  ; Only the installed files: the list is the program's folder as it was packed.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\Eltávolítás.exe"
  RMDir "$INSTDIR"
  ; Of the user who uninstalls; other users' file-dialog memory stays in their own registry.
  ClearErrors
  ReadRegDWORD $0 SHCTX "${KEY}" "QtFileDialogKeyBefore"
  ${IfNot} ${Errors}
  ${AndIf} $0 == 0
    DeleteRegKey HKCU "${QT_FILE_DIALOG_KEY}"
    DeleteRegKey /ifempty HKCU "Software\QtProject\OrganizationDefaults"
    DeleteRegKey /ifempty HKCU "Software\QtProject"
  ${EndIf}
  DeleteRegKey SHCTX "${KEY}"
SectionEnd
