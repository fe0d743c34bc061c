; After an update the new program must say that it started well (its main window is up and its
; event loop runs: it then writes started.txt in its data folder). If it ends first, or says
; nothing within START_WAIT_SECONDS, the program kept by ReplaceProgram is put back and started
; with the same arguments, the failure is left where the program's updater finds it at its next
; start, and the installer ends with exit code 3.

!define START_POLL_MS 250
!define STARTED_FILE "$LOCALAPPDATA\${APP_IDENTIFIER}\started.txt"
!define PENDING_FILE "$LOCALAPPDATA\${APP_IDENTIFIER}\update-pending.txt"

; Starts $INSTDIR\${PROGRAM_FILE} with $ProgramArgs in $INSTDIR. $R9 := its process handle, or 0
; when it could not be started.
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
  System::Call 'kernel32::CreateProcessW(w "$INSTDIR\${PROGRAM_FILE}", w R2, p 0, p 0, i 0, i 0, p 0, w "$INSTDIR", p R0, p R1) i .R2'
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

; $R8 := 1 once the program of process handle $R9 has said it started, 0 when it ended first or
; the time ran out (it is then ended, so its file can be replaced).
Function AwaitGoodStart
  Push $R0
  Push $R1
  IntOp $R0 ${START_WAIT_SECONDS} * 1000
  IntOp $R0 $R0 / ${START_POLL_MS}
  StrCpy $R8 0
  ${Do}
    ${If} ${FileExists} "${STARTED_FILE}"
      StrCpy $R8 1
      ${ExitDo}
    ${EndIf}
    System::Call 'kernel32::WaitForSingleObject(p R9, i ${START_POLL_MS}) i .R1'
    ${If} $R1 == 0
      ; Ended: it may have said so just before.
      ${IfThen} ${FileExists} "${STARTED_FILE}" ${|} StrCpy $R8 1 ${|}
      ${ExitDo}
    ${EndIf}
    IntOp $R0 $R0 - 1
    ${If} $R0 <= 0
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
; the uninstall entry.
Function RestorePrevious
  !insertmacro WaitUntilReplaceable "$INSTDIR\${PROGRAM_FILE}" $0
  ClearErrors
  Delete "$INSTDIR\${PROGRAM_FILE}"
  Rename "$INSTDIR\${PROGRAM_FILE}.previous" "$INSTDIR\${PROGRAM_FILE}"
  ${IfNot} ${Errors}
  ${AndIf} $PreviousVersion != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "$PreviousVersion"
  ${EndIf}
  ; The program records the installer it starts; an update started otherwise is recorded here, so
  ; that the restored program counts it as failed all the same.
  ${IfNot} ${FileExists} "${PENDING_FILE}"
    CreateDirectory "$LOCALAPPDATA\${APP_IDENTIFIER}"
    FileOpen $0 "${PENDING_FILE}" w
    ${IfNot} ${Errors}
      FileWrite $0 "${VERSION}$\n"
      FileClose $0
    ${EndIf}
  ${EndIf}
FunctionEnd

; /UPDATE /R: start the new program and watch it; on a bad start, restore and restart the previous
; one and end with 3.
Function StartUpdatedProgram
  Delete "${STARTED_FILE}"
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
  ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM_FILE}.previous"
    SetErrorLevel 3
    Return
  ${EndIf}
  Call RestorePrevious
  Call StartProgram
  SetErrorLevel 3
FunctionEnd
