; The Windows installer sumbrix-<version>-win64-setup.exe: both programs and their DLLs under
; Program Files, a Start-menu entry for the window that starts it in the user's own folder, an
; uninstaller listed among the installed apps, and on request the console program's folder on the
; system PATH. Its pages: the licence (the program's and Qt's notice, one text), the components
; with their descriptions, the folder, the progress, and the finish page, which offers to start
; the window.
; Made by packaging/windows/make-installer.sh, which lists the installed files in
; LISTS/install-files.nsh and LISTS/uninstall-files.nsh, so the uninstaller removes exactly
; what was installed, and writes the licence text LICENCE.
; Silent: setup.exe /S [/PATH] [/D=folder]; uninstall.exe /S.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define APP "Sumbrix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sumbrix"
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; What the finish page's "Run Sumbrix GUI" runs: the Start-menu entry, opened by the shell. The
; installer runs elevated and a program it starts directly would be too (and Windows then blocks
; drops from Explorer into its window); Explorer starts it as the user who is logged in, and the
; entry gives it that user's own folder to start in. The Windows test runs this same line.
!define FINISH_RUN '"$WINDIR\explorer.exe" "$SMPROGRAMS\Sumbrix GUI.lnk"'

Name "${APP} ${VERSION}"
BrandingText "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
!ifdef ICON
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!endif
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}.0"
VIAddVersionKey /LANG=1033 "CompanyName" "The Sumbrix developers"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 The Sumbrix developers, MIT License"

!define MUI_ABORTWARNING
; The licences ask for no consent: the page informs, and Next goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Sumbrix is free software; Qt's DLLs come under the LGPL-3."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; A silent install shows no page, so it never starts the window.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Sumbrix GUI"
!define MUI_FINISHPAGE_RUN_FUNCTION RunGui
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Sumbrix (both programs)" SecMain
  SectionIn RO
  SetRegView 64
  SetShellVarContext all
  !include "${LISTS}/install-files.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut's "Start in" is $OUTDIR: each user's home folder, as the Command Prompt's
  ; shortcut has it, kept unexpanded for Windows to expand when the shortcut starts.
  StrCpy $OUTDIR "%HOMEDRIVE%%HOMEPATH%"
  CreateShortCut "$SMPROGRAMS\Sumbrix GUI.lnk" "$INSTDIR\sumbrix-gui.exe" "" "$INSTDIR\sumbrix-gui.exe" 0
  StrCpy $OUTDIR "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Sumbrix developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sumbrix-gui.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless chosen on the components page, or /PATH on a silent install's command line.
Section /o "Add sumbrix.exe to PATH" SecPath
  SetRegView 64
  ReadRegStr $0 HKLM "${ENV_KEY}" "Path"
  Push "$0"
  Push "$INSTDIR"
  Call PathWithout
  Pop $1
  ${If} $1 == ""
    StrCpy $1 "$INSTDIR"
  ${Else}
    StrCpy $1 "$1;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$1"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} \
    "The window (sumbrix-gui.exe) with its Qt DLLs, the console program (sumbrix.exe), a Start-menu entry and the uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} \
    "Adds the install folder to the system PATH, so that sumbrix runs from any Command Prompt or PowerShell window."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Starts the window from the finish page as the user who is logged in, not elevated.
Function RunGui
  SetShellVarContext all
  Exec '${FINISH_RUN}'
FunctionEnd

Function .onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecPath}
  ${EndIf}
FunctionEnd

; PathWithout(List, Entry): the ';'-separated List without any element equal to Entry (ignoring
; case and a trailing '\'), and without empty elements.
!macro PATH_WITHOUT Prefix
Function ${Prefix}PathWithout
  Exch $1  ; entry
  Exch
  Exch $0  ; list
  Push $2  ; result
  Push $3  ; element
  Push $4  ; character
  Push $5  ; index
  StrCpy $2 ""
  StrCpy $3 ""
  StrCpy $5 0
  loop:
    StrCpy $4 $0 1 $5
    ${If} $4 == ";"
    ${OrIf} $4 == ""
      ${If} $3 != ""
      ${AndIf} $3 != $1
      ${AndIf} $3 != "$1\"
        ${If} $2 == ""
          StrCpy $2 $3
        ${Else}
          StrCpy $2 "$2;$3"
        ${EndIf}
      ${EndIf}
      StrCpy $3 ""
      ${If} $4 == ""
        Goto done
      ${EndIf}
    ${Else}
      StrCpy $3 "$3$4"
    ${EndIf}
    IntOp $5 $5 + 1
    Goto loop
  done:
  StrCpy $0 $2
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro PATH_WITHOUT ""
!insertmacro PATH_WITHOUT "un."

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 HKLM "${ENV_KEY}" "Path"
    Push "$1"
    Push "$INSTDIR"
    Call un.PathWithout
    Pop $1
    WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$1"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
  Delete "$SMPROGRAMS\Sumbrix GUI.lnk"
  !include "${LISTS}/uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
