; After an update the new program must say that it started well (its main window is up and its
; event loop runs: it then writes started.txt in its data folder). If it ends first, or says
; nothing within START_WAIT_SECONDS, the program kept by ReplaceProgram is put back and started
; with the same arguments, the failure is left where the program's updater finds it at its next
; start, and the installer ends with exit code 3; with 4 when the kept program could not be put
; back.

!define START_POLL_MS 250
!define STARTED_FILE "$LOCALAPPDATA\${APP_IDENTIFIER}\started.txt"
!define PENDING_FILE "$LOCALAPPDATA\${APP_IDENTIFIER}\update-pending.txt"
!define UPDATE_LOG_FILE "$LOCALAPPDATA\${APP_IDENTIFIER}\updater.log"

Var StartError  ; the system's error code when StartProgramWatched could not start the program

; Starts $INSTDIR\${PROGRAM_FILE} with $ProgramArgs in $INSTDIR. $R9 := its process handle, or 0
; when it could not be started ($StartError then says why).
Function StartProgramWatched
  Push $R0
  Push $R1
  Push $R2
  ; STARTUPINFOW (104 bytes on x64, cb first) and PROCESS_INFORMATION (24 bytes), zeroed.
  System::Alloc 104
  Pop $R0
  System::Call '*$R0(i 104)'
  System::Alloc 24
  Pop $R1
  StrCpy $R2 '"$INSTDIR\${PROGRAM_FILE}" $ProgramArgs'
  System::Call 'kernel32::CreateProcessW(w "$INSTDIR\${PROGRAM_FILE}", w R2, p 0, p 0, i 0, i 0, p 0, w "$INSTDIR", p R0, p R1) i .R2 ?e'
  Pop $StartError
  StrCpy $R9 0
  ${If} $R2 <> 0
    System::Call '*$R1(p .R9, p .R2)'
    System::Call 'kernel32::CloseHandle(p R2)'
  ${EndIf}
  System::Free $R0
  System::Free $R1
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; StartProgram could not start the program: said (a message, none with /S) and written to the
; program's updater.log, where a silent installation leaves no other trace. The exit code stays
; what the installation gave: the program is in place all the same, and the user's next start of
; it settles the update record. Changes $0-$7.
Function NoteStartFailed
  ${GetTime} "" "LS" $0 $1 $2 $3 $4 $5 $6
  CreateDirectory "$LOCALAPPDATA\${APP_IDENTIFIER}"
  ClearErrors
  FileOpen $7 "${UPDATE_LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $7 0 END
    ; As the program's own lines: "<UTC time> <text>".
    FileWrite $7 "$2-$1-$0T$4:$5:$6Z installer ${VERSION}: ${PROGRAM_FILE} could not be started (Windows error $StartError)$\n"
    FileClose $7
  ${EndIf}
  MessageBox MB_ICONSTOP "$(StartFailed)" /SD IDOK
FunctionEnd

; $R8 := 1 once the program of process handle $R9 has said it started, 0 when it ended first or
; the time ran out (it is then ended, so its file can be replaced). With $R7 = 0 (a started.txt
; that could not be removed, which the program cannot replace either) it cannot say so, and how it
; lives says it instead: still running when the time runs out, or ended with status 0 (closed by
; the user, or handed over to a running copy), counts as started.
Function AwaitGoodStart
  Push $R0
  Push $R1
  IntOp $R0 ${START_WAIT_SECONDS} * 1000
  IntOp $R0 $R0 / ${START_POLL_MS}
  StrCpy $R8 0
  ${Do}
    ${If} $R7 == 1
    ${AndIf} ${FileExists} "${STARTED_FILE}"
      StrCpy $R8 1
      ${ExitDo}
    ${EndIf}
    System::Call 'kernel32::WaitForSingleObject(p R9, i ${START_POLL_MS}) i .R1'
    ${If} $R1 == 0
      ${If} $R7 == 1
        ; Ended: it may have said so just before.
        ${IfThen} ${FileExists} "${STARTED_FILE}" ${|} StrCpy $R8 1 ${|}
      ${Else}
        System::Call 'kernel32::GetExitCodeProcess(p R9, *i .R1) i'
        ${IfThen} $R1 == 0 ${|} StrCpy $R8 1 ${|}
      ${EndIf}
      ${ExitDo}
    ${EndIf}
    IntOp $R0 $R0 - 1
    ${If} $R0 <= 0
      ${If} $R7 == 0
        StrCpy $R8 1
        ${ExitDo}
      ${EndIf}
      System::Call 'kernel32::TerminateProcess(p R9, i 1)'
      System::Call 'kernel32::WaitForSingleObject(p R9, i 10000)'
      ${ExitDo}
    ${EndIf}
  ${Loop}
  System::Call 'kernel32::CloseHandle(p R9)'
  Pop $R1
  Pop $R0
FunctionEnd

; The new program did not start: the kept one goes back in its place and its version back into
; the uninstall entry. $R7 := 1 when it is back, else 0: no kept program, a program file still in
; use after the wait, or a move the system refused (a file kept open without delete sharing). The
; new program then stays in place (moved back if it had been moved aside) and the kept one beside it.
Function RestorePrevious
  StrCpy $R7 0
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}.previous"
    !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}" $0
    ${If} $0 == 1
      !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}.previous" $0
    ${EndIf}
    ${If} $0 == 1
      Call PutPreviousInPlace
    ${EndIf}
  ${EndIf}
  ${If} $R7 == 1
  ${AndIf} $PreviousVersion != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "$PreviousVersion"
  ${EndIf}
  ; The program records the installer it starts; an update started otherwise is recorded here, so
  ; that the restored program counts it as failed all the same.
  ${IfNot} ${FileExists} "${PENDING_FILE}"
    CreateDirectory "$LOCALAPPDATA\${APP_IDENTIFIER}"
    ; Only FileOpen may set the flag tested here: one left by an earlier instruction (a failed
    ; registry write) would make a good FileOpen look failed, the record then staying empty.
    ClearErrors
    FileOpen $0 "${PENDING_FILE}" w
    ${IfNot} ${Errors}
      FileWrite $0 "${VERSION}$\n"
      FileClose $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R7 := 1 once ${PROGRAM_FILE}.previous is ${PROGRAM_FILE} again. The new program is moved aside
; first and back if the kept one cannot take its place, so a refused move never leaves the folder
; without a program.
Function PutPreviousInPlace
  Delete "$INSTDIR\${PROGRAM_FILE}.old"
  ${If} ${FileExists} "$INSTDIR\${PROGRAM_FILE}"
    ClearErrors
    Rename "$INSTDIR\${PROGRAM_FILE}" "$INSTDIR\${PROGRAM_FILE}.old"
    ${If} ${Errors}
      Return
    ${EndIf}
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${PROGRAM_FILE}.previous" "$INSTDIR\${PROGRAM_FILE}"
  ${If} ${Errors}
    ClearErrors
    Rename "$INSTDIR\${PROGRAM_FILE}.old" "$INSTDIR\${PROGRAM_FILE}"
    ; Refused too (the name stays taken): no program in the folder, the two beside it.
    ${IfThen} ${Errors} ${|} StrCpy $ProgramAside 2 ${|}
    Return
  ${EndIf}
  StrCpy $R7 1
  ; One that stays is removed by the next installation (ReplaceProgram).
  Delete "$INSTDIR\${PROGRAM_FILE}.old"
FunctionEnd

; /UPDATE /R: start the new program and watch it; on a bad start, restore and restart the previous
; one and end with 3, or, when it cannot be put back, say so and end with 4 (the program that just
; failed to start is not started again), with 5 when neither is left in place.
Function StartUpdatedProgram
  ; One that stays (kept open without delete sharing, read-only) must not be taken for the new
  ; program's word.
  Delete "${STARTED_FILE}"
  StrCpy $R7 1
  ${IfThen} ${FileExists} "${STARTED_FILE}" ${|} StrCpy $R7 0 ${|}
  Call StartProgramWatched
  ${If} $R9 <> 0
    Call AwaitGoodStart
  ${Else}
    StrCpy $R8 0
  ${EndIf}
  Delete "${STARTED_FILE}"
  ${If} $R8 == 1
    Return
  ${EndIf}
  Call RestorePrevious
  ${If} $R7 == 1
    Call StartProgram
    SetErrorLevel 3
  ${ElseIf} $ProgramAside == 2
    MessageBox MB_ICONSTOP "$(ProgramLost)" /SD IDOK
    SetErrorLevel 5
  ${Else}
    MessageBox MB_ICONSTOP "$(RestoreFailed)" /SD IDOK
    SetErrorLevel 4
  ${EndIf}
FunctionEnd
