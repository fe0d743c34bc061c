; Replacing the program file without ever leaving the user with none: wait (bounded) until no
; one holds it, move it aside, write the new one, and move the old one back if that fails.

!define LOCK_WAIT_STEPS_MS 500

!macro WAIT_UNTIL_REPLACEABLE_FUNCTION PREFIX
; Top of stack: a file. Replaced by 1 once the file is absent or can be opened for writing (a
; running program's image, or a file another program keeps open without write sharing, cannot),
; or by 0 when that has not happened within LOCK_WAIT_SECONDS.
Function ${PREFIX}WaitUntilReplaceable
  Exch $R0
  Push $R1
  Push $R2
  IntOp $R1 ${LOCK_WAIT_SECONDS} * 1000
  IntOp $R1 $R1 / ${LOCK_WAIT_STEPS_MS}
  ${Do}
    ${IfNot} ${FileExists} $R0
      StrCpy $R0 1
      ${ExitDo}
    ${EndIf}
    ClearErrors
    FileOpen $R2 $R0 a
    ${IfNot} ${Errors}
      FileClose $R2
      StrCpy $R0 1
      ${ExitDo}
    ${EndIf}
    ${If} $R1 <= 0
      StrCpy $R0 0
      ${ExitDo}
    ${EndIf}
    IntOp $R1 $R1 - 1
    Sleep ${LOCK_WAIT_STEPS_MS}
  ${Loop}
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
!macroend

!insertmacro WAIT_UNTIL_REPLACEABLE_FUNCTION ""
!insertmacro WAIT_UNTIL_REPLACEABLE_FUNCTION "un."

!macro WaitUntilReplaceable FILE RESULT
  Push "${FILE}"
  !ifdef __UNINSTALL__
    Call un.WaitUntilReplaceable
  !else
    Call WaitUntilReplaceable
  !endif
  Pop ${RESULT}
!macroend

; The uninstaller's: top of stack a file, replaced by 1 once it is deleted (or was absent), by 0
; when it is still there after LOCK_WAIT_SECONDS (kept open without delete sharing).
Function un.RemoveWhenFree
  Exch $R0
  Push $R1
  IntOp $R1 ${LOCK_WAIT_SECONDS} * 1000
  IntOp $R1 $R1 / ${LOCK_WAIT_STEPS_MS}
  ${Do}
    Delete $R0
    ${IfNot} ${FileExists} $R0
      StrCpy $R0 1
      ${ExitDo}
    ${EndIf}
    ${If} $R1 <= 0
      StrCpy $R0 0
      ${ExitDo}
    ${EndIf}
    IntOp $R1 $R1 - 1
    Sleep ${LOCK_WAIT_STEPS_MS}
  ${Loop}
  Pop $R1
  Exch $R0
FunctionEnd

!macro RemoveWhenFree FILE RESULT
  Push "${FILE}"
  Call un.RemoveWhenFree
  Pop ${RESULT}
!macroend

!macro AbortBecauseInUse
  MessageBox MB_ICONSTOP "$(FilesInUse)" /SD IDOK
  SetErrorLevel 2
  Abort "$(FilesInUse)"
!macroend

; 1 while the installed program is ${PROGRAM_FILE}.old for ReplaceProgram, 2 once a program moved
; aside could not be moved back (here or in PutPreviousInPlace): the folder then holds no program,
; which the installer says, ending with 5.
Var ProgramAside

; ReplaceProgram failed after moving the installed program aside: the new one, whole or in part,
; goes and the old one comes back.
Function PutReplacedProgramBack
  ${If} $ProgramAside == 1
    Delete "$INSTDIR\${PROGRAM_FILE}"
    ClearErrors
    ; Refused while the name stays taken (a new file that could not be deleted, or one that a
    ; scanner holds) or the old file is held without delete sharing.
    Rename "$INSTDIR\${PROGRAM_FILE}.old" "$INSTDIR\${PROGRAM_FILE}"
    ${If} ${Errors}
      StrCpy $ProgramAside 2
    ${Else}
      StrCpy $ProgramAside 0
    ${EndIf}
  ${EndIf}
FunctionEnd

; Puts SOURCE (a file on the build machine) in place as $INSTDIR\${PROGRAM_FILE}. On failure the
; installed program is put back as it was and the installation is aborted (exit code 2; 5 when it
; cannot be put back, see .onInstFailed). On /UPDATE the replaced program is kept as
; ${PROGRAM_FILE}.previous (one copy, the last one replaced), to be put back if the new one does
; not start (restore.nsh); an update that cannot keep it is not made.
!macro ReplaceProgram SOURCE
  ; Left behind when a moved-aside program could not be deleted last time.
  Delete "$INSTDIR\${PROGRAM_FILE}.old"
  !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}" $0
  ${If} $0 != 1
    !insertmacro AbortBecauseInUse
  ${EndIf}
  ${If} $Updating == 1
    ; Room for the program replaced now: an older kept copy that stayed would later be put back
    ; in its place.
    !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}.previous" $0
    ; Fails while another program holds it without delete sharing.
    Delete "$INSTDIR\${PROGRAM_FILE}.previous"
    ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}.previous"
      !insertmacro AbortBecauseInUse
    ${EndIf}
  ${EndIf}
  StrCpy $ProgramAside 0
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    ClearErrors
    ; Fails while another program holds the file without delete sharing.
    Rename "$INSTDIR\${PROGRAM_FILE}" "$INSTDIR\${PROGRAM_FILE}.old"
    ${If} ${Errors}
      !insertmacro AbortBecauseInUse
    ${EndIf}
    StrCpy $ProgramAside 1
  ${EndIf}
  ClearErrors
  ; A file that cannot be created sets the error flag; one whose writing fails half-way (a full
  ; disk) ends the installation here at once, and .onInstFailed puts the program back.
  File "/oname=${PROGRAM_FILE}" "${SOURCE}"
  ${If} ${Errors}
    Call PutReplacedProgramBack
    SetErrorLevel 2
    ${IfThen} $ProgramAside == 2 ${|} Abort "$(ProgramLost)" ${|}
    Abort "$(WriteFailed)"
  ${EndIf}
  ${If} $Updating == 1
  ${AndIf} $ProgramAside == 1
    ClearErrors
    Rename "$INSTDIR\${PROGRAM_FILE}.old" "$INSTDIR\${PROGRAM_FILE}.previous"
    ${If} ${Errors}
      Call PutReplacedProgramBack
      ${If} $ProgramAside == 0
        !insertmacro AbortBecauseInUse
      ${EndIf}
      Abort "$(ProgramLost)"
    ${EndIf}
  ${EndIf}
  StrCpy $ProgramAside 0
  Delete "$INSTDIR\${PROGRAM_FILE}.old"
!macroend
