; Reading the installer's own switches, and keeping the program's command line after /ARGS
; exactly as the updater escaped it: the program splits it again itself, so any re-quoting here
; would change its arguments.

!macro SPLIT_PARAMETERS_FUNCTION PREFIX
; $Switches := the parameters before the first /ARGS that stands as a switch of its own (outside
; quotes, blank or end after it); $ProgramArgs := everything after it, leading blanks dropped.
Function ${PREFIX}SplitParameters
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  ${GetParameters} $R0
  StrCpy $Switches $R0
  StrCpy $ProgramArgs ""
  StrLen $R1 $R0
  StrCpy $R2 0   ; position
  StrCpy $R3 0   ; 1 inside double quotes
  StrCpy $R4 1   ; 1 at the start of a word
  ${DoWhile} $R2 < $R1
    StrCpy $R5 $R0 1 $R2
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
      StrCpy $R5 $R0 1 $R2
    ${EndIf}
    ${If} $R5 == '"'
      IntOp $R3 1 - $R3
      StrCpy $R4 0
    ${ElseIf} $R5 == " "
    ${OrIf} $R5 == "$\t"
      StrCpy $R4 1
    ${Else}
      StrCpy $R4 0
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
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
