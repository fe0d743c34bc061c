; Velquor's Windows installer: installs for the current user only (no elevation, ever), updates
; in place for the program's own updater, and starts the program afterwards with exactly the
; arguments the updater handed over.
;
; Switches: /S silent, /P progress only, /UPDATE update in place (no pages, no shortcut changes,
; user data kept; the replaced program is kept and put back if the new one does not start), /R
; start the program when done, /ARGS: everything after it is the program's command line, passed
; on byte for byte and never read as switches. /D=FOLDER (last before /ARGS) picks the folder of a
; first install; an update always stays in the registered folder.
;
; Exit codes: 0 done, 2 the program's file stayed in use or could not be written (an update also
; when the copy it keeps could not be made; the installed program is left as it was), 3 the updated
; program did not start and the previous one was put back, 4 the updated program did not start and
; the previous one could not be put back (nothing is started; the new program stays, the previous
; one is kept beside it), 5 no program is left in its folder: the program could not be written and
; the installed one could not be put back (it is left as velquor.exe.old), or after an update
; neither the previous program nor the new one could be moved there (they are left as
; velquor.exe.previous and velquor.exe.old); nothing is started. They say what is installed, not
; whether the program then started: one that cannot be started is said (a message, none with /S) and
; written to its updater.log, the code staying what the installation gave, so that a good
; installation is never taken for a failed one. The uninstaller: 0 done, 2 a file stayed in use (the
; program stays installed).
;
; Built by scripts/release:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.2.0 -DNUMERIC_VERSION=1.2.0.0 -DPROGRAM=velquor.exe
;            -DOUTFILE=Velquor-1.2.0-installer.exe [-DICON=icon.ico] [-DLOCK_WAIT_SECONDS=30]
;            [-DSIGN_COMMAND=packaging/windows/authenticode.sh] [-DLOADER=WebView2Loader.dll]
;            packaging/windows/installer.nsi

!ifndef VERSION | NUMERIC_VERSION | PROGRAM | OUTFILE
  !error "VERSION, NUMERIC_VERSION, PROGRAM and OUTFILE must be defined (see scripts/release)"
!endif
!ifndef APP_IDENTIFIER
  !define APP_IDENTIFIER "com.velquor.desktop"
!endif
!ifndef LOCK_WAIT_SECONDS
  ; The updater ends the program right after starting us; give it, and anything scanning the
  ; new files, this long to let go of the program file.
  !define LOCK_WAIT_SECONDS 30
!endif
!ifndef START_WAIT_SECONDS
  ; How long an updated program has to show its window before the previous one is put back.
  !define START_WAIT_SECONDS 60
!endif

!define PRODUCT "Velquor"
!define PROGRAM_FILE "velquor.exe"
!define UNINSTALLER_FILE "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PRODUCT}"

Unicode true
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; Installed files carry the time of installation, so the installer's bytes depend only on what
; it holds, not on when its inputs were built.
SetDateSave off

; The uninstaller is Authenticode-signed before it is packed into the installer, which
; scripts/release signs afterwards.
!ifdef SIGN_COMMAND
  !uninstfinalize '"${SIGN_COMMAND}" "%1"' = 0
!endif

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; The per-user programs folder (FOLDERID_UserProgramFiles), where a user may install unprivileged.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An installed copy is updated where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} installer"
VIAddVersionKey /LANG=0 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!define MUI_ABORTWARNING
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${SETTINGS_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

Var Switches      ; the parameters before /ARGS
Var ProgramArgs   ; the parameters after /ARGS, as written
Var Updating      ; 1 with /UPDATE
Var ProgressOnly  ; 1 with /P
Var StartAfter    ; 1 with /R
Var PreviousVersion  ; the uninstall entry's version before an update

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessFullInstall
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessFullInstall
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishPage
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_RESERVEFILE_LANGDLL

!include "${__FILEDIR__}\strings.nsh"
!include "${__FILEDIR__}\parameters.nsh"
!include "${__FILEDIR__}\replace.nsh"
!include "${__FILEDIR__}\restore.nsh"

Function .onInit
  Call SplitParameters
  !insertmacro ReadSwitch "/UPDATE" $Updating
  !insertmacro ReadSwitch "/P" $ProgressOnly
  !insertmacro ReadSwitch "/R" $StartAfter
  !insertmacro FixInstallerState "$LOCALAPPDATA\Programs\${PRODUCT}"
  ReadRegStr $PreviousVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $Updating == 1
  ${OrIf} $ProgressOnly == 1
  ${OrIf} ${Silent}
    ; No questions: the language of the first install, if it was recorded.
    ReadRegStr $0 HKCU "${SETTINGS_KEY}" "Installer Language"
    ${If} $0 != ""
      StrCpy $LANGUAGE $0
    ${EndIf}
  ${Else}
    !insertmacro MUI_LANGDLL_DISPLAY
  ${EndIf}
  ${If} $ProgressOnly == 1
    SetAutoClose true
  ${EndIf}
FunctionEnd

Function SkipUnlessFullInstall
  ${If} $Updating == 1
  ${OrIf} $ProgressOnly == 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipFinishPage
  ; With /R the program starts by itself; /P shows nothing but progress.
  ${If} $StartAfter == 1
  ${OrIf} $ProgressOnly == 1
    Abort
  ${EndIf}
FunctionEnd

; Starts the program without waiting for it; one that cannot be started is said (NoteStartFailed).
Function StartProgram
  Push $R9
  Call StartProgramWatched
  ${If} $R9 <> 0
    System::Call 'kernel32::CloseHandle(p R9)'
  ${Else}
    Call NoteStartFailed
  ${EndIf}
  Pop $R9
FunctionEnd

Section "${PRODUCT}" ProgramSection
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro ReplaceProgram "${PROGRAM}"
!ifdef LOADER
  ; Microsoft's WebView2 loader, which the program uses when it is beside it.
  File "/oname=$INSTDIR\WebView2Loader.dll" "${LOADER}"
!endif
  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${SETTINGS_KEY}" "Installer Language" $LANGUAGE

  ; An update leaves the user's Start menu as it is, whatever they did to it.
  ${If} $Updating != 1
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_FILE}"
  ${EndIf}
SectionEnd

Function .onInstSuccess
  ${If} $StartAfter == 1
  ${AndIf} $Updating == 1
    Call StartUpdatedProgram
  ${ElseIf} $StartAfter == 1
    Call StartProgram
  ${EndIf}
FunctionEnd

Function .onInstFailed
  ; A write that failed half-way (a full disk) ended the installation inside ReplaceProgram with
  ; the installed program still aside.
  Call PutReplacedProgramBack
  ${If} $ProgramAside == 2
    MessageBox MB_ICONSTOP "$(ProgramLost)" /SD IDOK
    SetErrorLevel 5
  ${ElseIf} $StartAfter == 1
  ${AndIf} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    ; The program was ended for this update: bring the installed version back, so the user is
    ; not left without it. Its updater tries again later.
    Call StartProgram
  ${EndIf}
FunctionEnd

; ---- uninstaller ----

Section "un.${PRODUCT}" UnProgramSection
  SectionIn RO
  !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}" $0
  ; Copies of the program that another program (a scanner, a backup tool) keeps open without
  ; delete sharing would stay behind; they go first, so that nothing else is removed when one
  ; stays. (Removal at the next restart is no way out: without elevation Windows refuses it.)
  ${If} $0 == 1
    !insertmacro RemoveWhenFree "$INSTDIR\${PROGRAM_FILE}.previous" $0
  ${EndIf}
  ${If} $0 == 1
    !insertmacro RemoveWhenFree "$INSTDIR\${PROGRAM_FILE}.old" $0
  ${EndIf}
  ${If} $0 != 1
    MessageBox MB_ICONSTOP "$(FilesInUse)" /SD IDOK
    SetErrorLevel 2
    Abort "$(FilesInUse)"
  ${EndIf}
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd

; Not chosen unless asked for: the web view's data (sign-in, settings, cache) outlives the program.
Section /o "un.$(UserDataSection)" UnUserDataSection
  RMDir /r "$LOCALAPPDATA\${APP_IDENTIFIER}"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnProgramSection} "$(ProgramDescription)"
  !insertmacro MUI_DESCRIPTION_TEXT ${UnUserDataSection} "$(UserDataDescription)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  ; /REMOVEDATA: also remove the user's data in a silent uninstall.
  ${GetParameters} $Switches
  !insertmacro ReadSwitch "/REMOVEDATA" $0
  ${If} $0 == 1
    SectionSetFlags ${UnUserDataSection} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
