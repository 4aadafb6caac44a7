; The Quenmoor installer: per machine, into Program Files, with a Start menu shortcut, an
; "Open with" entry for Gens save states and an uninstaller registered with Windows.
; scripts/package-windows builds it:
;   makensis -DBUILD_DIR=<build folder> -DSTAGE_DIR=<folder holding the four files>
;            -DCOPYRIGHT=<the copyright line of LICENSE> installer.nsi
; Paths without a folder are relative to this file's folder.

Unicode true
!include "${BUILD_DIR}/generated/windows-package.nsh"
Target ${QUENMOOR_NSIS_TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true
ManifestLongPathAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PROGRAM "Quenmoor.exe"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${QUENMOOR_APP_NAME}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${QUENMOOR_APP_NAME}"
!define PROGID "${QUENMOOR_APP_NAME}.SaveState"
!define CLASSES "Software\Classes"
; Quenmoor.exe and quenmoor-cli.exe hold this mutex while they run (platform/process_setup).
!define RUNNING_MUTEX "Global\Quenmoor.Running"
; SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL): Explorer rereads associations.
!define ASSOCIATIONS_CHANGED 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

; With a certificate, scripts/package-windows names its signing script: the uninstaller is
; signed before it is packed into the installer.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

Name "${QUENMOOR_APP_NAME}"
; The line under the pages names the product, not the tool that made the installer.
BrandingText "${QUENMOOR_APP_NAME} ${QUENMOOR_VERSION_TEXT}"
OutFile "${BUILD_DIR}/${QUENMOOR_SETUP_NAME}"
!if "${QUENMOOR_WINDOWS_ARCH}" == "x64"
  InstallDir "$PROGRAMFILES64\${QUENMOOR_APP_NAME}"
!else
  InstallDir "$PROGRAMFILES\${QUENMOOR_APP_NAME}"
!endif
; An update goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion ${QUENMOOR_FOUR_PART_VERSION}
VIFileVersion ${QUENMOOR_FOUR_PART_VERSION}
VIAddVersionKey /LANG=1033 "CompanyName" "${QUENMOOR_ORGANIZATION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${QUENMOOR_APP_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${QUENMOOR_VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "InternalName" "${QUENMOOR_APP_NAME} Setup"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${QUENMOOR_SETUP_NAME}"
VIAddVersionKey /LANG=1033 "ProductName" "${QUENMOOR_APP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${QUENMOOR_VERSION_TEXT}"

!define MUI_ICON "quenmoor.ico"
!define MUI_UNICON "quenmoor.ico"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running Quenmoor.exe cannot be replaced or removed: asked to close it first, or, when
; silent, nothing is changed and the exit status is 2.
!macro WAIT_UNTIL_NOT_RUNNING
  retry:
    ; OpenMutexW(SYNCHRONIZE, FALSE, name)
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      ${If} ${Silent}
        SetErrorLevel 2
        Quit
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${QUENMOOR_APP_NAME} is running. Close it, then press Retry." /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
    ${EndIf}
!macroend

Function .onInit
  SetShellVarContext all
  !if "${QUENMOOR_WINDOWS_ARCH}" == "x64"
    SetRegView 64
  !endif
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

Function un.onInit
  SetShellVarContext all
  !if "${QUENMOOR_WINDOWS_ARCH}" == "x64"
    SetRegView 64
  !endif
  !insertmacro WAIT_UNTIL_NOT_RUNNING
FunctionEnd

; Removes each empty folder above FOLDER up to MADE, the outermost one the installer made for it,
; and only when MADE does lie above FOLDER. Uses $2 to $5.
!macro REMOVE_MADE_PARENTS FOLDER MADE
  StrLen $2 "${MADE}"
  StrCpy $3 "${FOLDER}" $2
  StrCpy $4 "${FOLDER}" 1 $2
  ${If} "${MADE}" != ""
  ${AndIf} "${MADE}" != "${FOLDER}"
  ${AndIf} $3 == "${MADE}"
  ${AndIf} $4 == "\"
    ${GetParent} "${FOLDER}" $5
    ${Do}
      RMDir $5
      ${If} $5 == "${MADE}"
        ${Break}
      ${EndIf}
      ${GetParent} $5 $5
    ${LoopUntil} $5 == ""
  ${EndIf}
!macroend

; Removes the installation in $0, whose installer made the folders from $6 down: its own
; uninstaller runs in place and is waited for, and then what it cannot remove of itself goes.
Function RemoveInstallation
  DetailPrint "Removing the installation in $0"
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
  ${If} $1 != 0
    SetErrorLevel 2
    Abort "The installation in $0 could not be removed."
  ${EndIf}
  ; Run in place, the uninstaller cannot remove itself and its folder.
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
  !insertmacro REMOVE_MADE_PARENTS "$0" $6
FunctionEnd

; An installation in another folder than $INSTDIR is removed first, so one copy is ever
; installed.
Function RemoveInstallationElsewhere
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIf} $0 == $INSTDIR
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  Call RemoveInstallation
FunctionEnd

; The x64 and x86 installers are one product: the same uninstall key name (each in its own
; registry view), the same file-type keys and the same shortcut. On 64-bit Windows an install
; of the other architecture is removed first, so that one uninstall entry, one shortcut and one
; set of file-type keys are ever there, and removing it takes nothing of another install.
Function RemoveOtherArchitecture
  !if "${QUENMOOR_WINDOWS_ARCH}" == "x64"
    SetRegView 32
  !else
    ${IfNot} ${RunningX64}
      Return
    ${EndIf}
    SetRegView 64
  !endif
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  !if "${QUENMOOR_WINDOWS_ARCH}" == "x64"
    SetRegView 64
  !else
    SetRegView 32
  !endif
  ${If} $0 == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  Call RemoveInstallation
FunctionEnd

; $0: the outermost folder of $INSTDIR that does not exist yet ("" when $INSTDIR exists), so the
; uninstaller removes the folders this installer made and no other.
Function FindFoldersToMake
  StrCpy $0 ""
  StrCpy $1 "$INSTDIR"
  ${DoUntil} $1 == ""
    ${If} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    StrCpy $0 $1
    ${GetParent} $1 $1
  ${Loop}
FunctionEnd

Section
  Call RemoveOtherArchitecture
  Call RemoveInstallationElsewhere
  Call FindFoldersToMake
  StrCpy $R9 $0
  ; Kept from an earlier install into this folder when it existed already.
  ${If} $R9 == ""
    ReadRegStr $R9 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "${STAGE_DIR}/${PROGRAM}"
  File "${STAGE_DIR}/quenmoor-cli.exe"
  File "${STAGE_DIR}/README.txt"
  File "${STAGE_DIR}/LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

  ; "Open with" for .gs0 to .gs9: the save states list this program, and their default program,
  ; if they have one, stays what it was.
  WriteRegStr HKLM "${CLASSES}\${PROGID}" "" "Gens save state"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKLM "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'
  WriteRegStr HKLM "${CLASSES}\Applications\${PROGRAM}" "FriendlyAppName" "${QUENMOOR_APP_NAME}"
  WriteRegStr HKLM "${CLASSES}\Applications\${PROGRAM}\shell\open\command" "" \
    '"$INSTDIR\${PROGRAM}" "%1"'
  ${For} $0 0 9
    WriteRegNone HKLM "${CLASSES}\.gs$0\OpenWithProgids" "${PROGID}"
    WriteRegStr HKLM "${CLASSES}\Applications\${PROGRAM}\SupportedTypes" ".gs$0" ""
  ${Next}
  System::Call '${ASSOCIATIONS_CHANGED}'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${QUENMOOR_APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${QUENMOOR_VERSION_TEXT}"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${QUENMOOR_VERSION_MAJOR}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${QUENMOOR_VERSION_MINOR}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${QUENMOOR_ORGANIZATION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "MadeFolder" "$R9"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "$INSTDIR\${PROGRAM}"
  Delete "$INSTDIR\quenmoor-cli.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Not /r: files the user put in the folder stay, and so does the folder then.
  RMDir "$INSTDIR"
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "MadeFolder"
  !insertmacro REMOVE_MADE_PARENTS "$INSTDIR" $1

  ${For} $0 0 9
    DeleteRegValue HKLM "${CLASSES}\.gs$0\OpenWithProgids" "${PROGID}"
    ; Keys another program also uses keep their values and subkeys.
    DeleteRegKey /ifempty HKLM "${CLASSES}\.gs$0\OpenWithProgids"
    DeleteRegKey /ifempty HKLM "${CLASSES}\.gs$0"
  ${Next}
  DeleteRegKey HKLM "${CLASSES}\${PROGID}"
  DeleteRegKey HKLM "${CLASSES}\Applications\${PROGRAM}"
  System::Call '${ASSOCIATIONS_CHANGED}'

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
