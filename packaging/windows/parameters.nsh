; Reading the installer's own switches, and keeping the program's command line after /ARGS
; exactly as the updater escaped it: the program splits it again itself (CommandLineToArgvW), so
; any re-quoting here would change its arguments.
;
; The command line is taken from the system (GetCommandLineW), not from $CMDLINE: the installer's
; start-up code cuts its copy at the first " /D=" word it meets and takes the rest as the install
; folder, and a program argument such as x" /D=C:\evil, escaped as "x\" /D=C:\evil", looks like one
; to it. Only the switches before /ARGS are read here, and the install folder and silent mode are
; decided again from them in FixInstallerState.

!macro SPLIT_PARAMETERS_FUNCTION PREFIX
; $Switches := the parameters before the first word that is exactly /ARGS; $ProgramArgs := the rest
; after it, leading blanks dropped. Words are found with the rules CommandLineToArgvW splits by:
; blanks outside quotes end a word, a double quote after an even number of backslashes opens or
; closes quotes, after an odd number it is a character of the word.
Function ${PREFIX}SplitParameters
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  System::Call 'kernel32::GetCommandLineW() w .R0'
  ; The program path: up to the closing quote when quoted, else to the first blank.
  StrCpy $R5 $R0 1
  StrLen $R1 $R0
  StrCpy $R2 1
  ${If} $R5 == '"'
    ${DoWhile} $R2 < $R1
      StrCpy $R5 $R0 1 $R2
      IntOp $R2 $R2 + 1
      ${IfThen} $R5 == '"' ${|} ${ExitDo} ${|}
    ${Loop}
  ${Else}
    ${DoWhile} $R2 < $R1
      StrCpy $R5 $R0 1 $R2
      ${IfThen} $R5 == " " ${|} ${ExitDo} ${|}
      ${IfThen} $R5 == "$\t" ${|} ${ExitDo} ${|}
      IntOp $R2 $R2 + 1
    ${Loop}
  ${EndIf}
  StrCpy $R0 $R0 "" $R2
  StrCpy $Switches $R0
  StrCpy $ProgramArgs ""
  StrLen $R1 $R0
  StrCpy $R2 0   ; position
  StrCpy $R3 0   ; 1 inside double quotes
  StrCpy $R4 1   ; 1 at the start of a word
  StrCpy $R6 0   ; backslashes just before
  ${DoWhile} $R2 < $R1
    ${If} $R3 == 0
    ${AndIf} $R4 == 1
      StrCpy $R5 $R0 5 $R2
      ${If} $R5 S== "/ARGS"
        IntOp $R5 $R2 + 5
        StrCpy $R5 $R0 1 $R5
        ${If} $R5 == ""
        ${OrIf} $R5 == " "
        ${OrIf} $R5 == "$\t"
          StrCpy $Switches $R0 $R2
          IntOp $R2 $R2 + 5
          StrCpy $ProgramArgs $R0 "" $R2
          ${Do}
            StrCpy $R5 $ProgramArgs 1
            ${If} $R5 == " "
            ${OrIf} $R5 == "$\t"
              StrCpy $ProgramArgs $ProgramArgs "" 1
            ${Else}
              ${ExitDo}
            ${EndIf}
          ${Loop}
          ${ExitDo}
        ${EndIf}
      ${EndIf}
    ${EndIf}
    StrCpy $R5 $R0 1 $R2
    ${If} $R5 == "\"
      IntOp $R6 $R6 + 1
      StrCpy $R4 0
    ${ElseIf} $R5 == '"'
      IntOp $R5 $R6 % 2
      ${IfThen} $R5 == 0 ${|} IntOp $R3 1 - $R3 ${|}
      StrCpy $R6 0
      StrCpy $R4 0
    ${Else}
      StrCpy $R6 0
      StrCpy $R4 0
      ${If} $R3 == 0
        ${IfThen} $R5 == " " ${|} StrCpy $R4 1 ${|}
        ${IfThen} $R5 == "$\t" ${|} StrCpy $R4 1 ${|}
      ${EndIf}
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd
!macroend

!macro HAS_SWITCH_FUNCTION PREFIX
; Top of stack: a switch such as /UPDATE. Replaced by 1 when $Switches holds it as a word of its
; own (same letter case), else 0.
Function ${PREFIX}HasSwitch
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R1 " $Switches "
  StrCpy $R0 " $R0 "
  StrLen $R2 $R0
  StrCpy $R3 0
  ${Do}
    StrCpy $R4 $R1 $R2 $R3
    ${If} $R4 == ""
      StrCpy $R0 0
      ${ExitDo}
    ${ElseIf} $R4 S== $R0
      StrCpy $R0 1
      ${ExitDo}
    ${EndIf}
    IntOp $R3 $R3 + 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
!macroend

; Decides the install folder and silent mode from $Switches alone, whatever the start-up code made
; of the whole command line: on /UPDATE the registered folder always; otherwise a /D= among the
; switches (the rest of the switches, as the start-up code reads it), else the registered folder,
; else the default. Silent only with /S among the switches.
!macro FixInstallerState DEFAULT_FOLDER
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
    StrCpy $0 "${DEFAULT_FOLDER}"
  ${EndIf}
  ${If} $Updating != 1
    StrCpy $1 " $Switches"
    StrLen $2 $1
    StrCpy $3 0
    ${DoWhile} $3 < $2
      StrCpy $4 $1 4 $3
      ${If} $4 S== " /D="
        IntOp $3 $3 + 4
        StrCpy $0 $1 "" $3
        ; Blanks before /ARGS are the separator, not part of the folder.
        ${Do}
          StrCpy $4 $0 1 -1
          ${If} $4 == " "
          ${OrIf} $4 == "$\t"
            StrCpy $0 $0 -1
          ${Else}
            ${ExitDo}
          ${EndIf}
        ${Loop}
        ${ExitDo}
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
  ${EndIf}
  StrCpy $INSTDIR $0
  ; The start-up code also takes a /S among the program's arguments for its own.
  !insertmacro ReadSwitch "/S" $0
  ${If} ${Silent}
  ${AndIf} $0 != 1
    SetSilent normal
  ${EndIf}
!macroend

!insertmacro SPLIT_PARAMETERS_FUNCTION ""
!insertmacro HAS_SWITCH_FUNCTION ""
!insertmacro HAS_SWITCH_FUNCTION "un."

!macro ReadSwitch SWITCH RESULT
  Push "${SWITCH}"
  !ifdef __UNINSTALL__
    Call un.HasSwitch
  !else
    Call HasSwitch
  !endif
  Pop ${RESULT}
!macroend
