; The Windows installer: makensis -DVERSION=... -DDEPLOY=<folder> -DOUTFILE=<exe>
; DEPLOY holds the program, the Qt libraries and plugins it needs, the MinGW
; runtime and the simulator's module, as tools/windows.sh lays them out.
; Installed for the current user, without administrator rights, as a pilot
; installs a tool beside a simulator. /S installs and uninstalls silently.
Unicode true
; 64-bit stubs: a 64-bit program, and Wine prefixes that are 64-bit only.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lantrel"

Name "Lantrel"
UninstallCaption "Lantrel uninstaller"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Lantrel"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Lantrel"
VIAddVersionKey "FileDescription" "Lantrel installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) The Lantrel developers. MIT licence."
VIAddVersionKey "CompanyName" "Brimwick"

!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"

; A running panel holds its program and libraries open: Windows lets no
; file in use be replaced or removed. The installed program's --quit asks
; it to end as at a logout (it writes its settings first) and waits; a file
; still in use after that fails the run, before anything is touched, with a
; message and exit status 2, never a half-done success. A panel of a version
; that knows no --quit must be closed by the pilot.
!macro EndRunningPanel un
Function ${un}EndRunningPanel
    ${If} ${FileExists} "$INSTDIR\lantrel.exe"
        DetailPrint "Asking a running Lantrel to end"
        nsExec::ExecToLog '"$INSTDIR\lantrel.exe" --quit'
        Pop $0
        ClearErrors
        FileOpen $0 "$INSTDIR\lantrel.exe" a
        ${If} ${Errors}
            SetErrorLevel 2
            MessageBox MB_OK|MB_ICONSTOP "Lantrel is running and could not be ended. Close it (its close box), then run this again." /SD IDOK
            Abort
        ${EndIf}
        FileClose $0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro EndRunningPanel ""
!insertmacro EndRunningPanel "un."

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Lantrel" SecProgram
    SectionIn RO
    Call EndRunningPanel
    SetOutPath "$INSTDIR"
    ClearErrors
    File /nonfatal /r "${DEPLOY}/*.*"
    ${If} ${Errors}
        SetErrorLevel 2
        MessageBox MB_OK|MB_ICONSTOP "Some of Lantrel's files could not be written in $INSTDIR. Close every program that uses them and run this installer again." /SD IDOK
        Abort
    ${EndIf}
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "$SMPROGRAMS\Lantrel"
    CreateShortcut "$SMPROGRAMS\Lantrel\Lantrel.lnk" "$INSTDIR\lantrel.exe"
    CreateShortcut "$SMPROGRAMS\Lantrel\Lantrel settings.lnk" "$INSTDIR\lantrel.exe" "--controls"
    CreateShortcut "$SMPROGRAMS\Lantrel\The simulator side.lnk" "$INSTDIR\simulator"

    ; "Apps & features"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Lantrel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Lantrel developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lantrel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    ; What Apps & features shows as the size, in KiB.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The simulators found on this computer, each offered as a component: the
; program's own --hook-up installs into every installation it finds (and
; says which in the installer's details), the uninstaller's --unhook takes
; it away again.
Section "Hook-up for X-Plane (FlyWithLua NG)" SecXPlane
    DetailPrint "Installing the hook-up for X-Plane"
    nsExec::ExecToLog '"$INSTDIR\lantrel.exe" --hook-up xplane'
    Pop $0
SectionEnd

Section "Hook-up for DCS World" SecDcs
    DetailPrint "Installing the hook-up for DCS World"
    nsExec::ExecToLog '"$INSTDIR\lantrel.exe" --hook-up dcs'
    Pop $0
SectionEnd

Function .onInit
    ; /D= naming a file: nowhere to install, said plainly. NSIS itself drops
    ; such a /D= before .onInit (it leaves $CMDLINE and $INSTDIR without it)
    ; and would install silently elsewhere: the process's own command line
    ; still has it. A file opens for reading, a folder does not.
    System::Call 'kernel32::GetCommandLine() t .r0'
    ${WordFind} "$0" " /D=" "+1}" $1
    ${If} $1 != $0
        ClearErrors
        FileOpen $2 "$1" r
        ${IfNot} ${Errors}
            FileClose $2
            SetErrorLevel 2
            MessageBox MB_OK|MB_ICONSTOP "$1 is a file, not a folder: choose another folder to install Lantrel in." /SD IDOK
            Abort
        ${EndIf}
    ${EndIf}
    ; An older version over a newer one: asked; silently only with /DOWNGRADE.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $0 != ""
        ${VersionCompare} "$0" "${VERSION}" $1
        ${If} $1 == 1
            ${GetParameters} $2
            ClearErrors
            ${GetOptions} $2 "/DOWNGRADE" $3
            ${If} ${Errors}
                ${If} ${Silent}
                    SetErrorLevel 3
                    Abort
                ${EndIf}
                MessageBox MB_YESNO|MB_ICONQUESTION "Lantrel $0 is installed, newer than this ${VERSION}. Install the older one over it?" IDYES downgrade
                SetErrorLevel 3
                Abort
                downgrade:
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ; X-Plane records its installations in %LOCALAPPDATA%.
    ${IfNot} ${FileExists} "$LOCALAPPDATA\x-plane_install_12.txt"
    ${AndIfNot} ${FileExists} "$LOCALAPPDATA\x-plane_install_11.txt"
        SectionSetText ${SecXPlane} ""
        SectionSetFlags ${SecXPlane} 0
    ${EndIf}
    FindFirst $0 $1 "$PROFILE\Saved Games\DCS*"
    FindClose $0
    ${If} $1 == ""
        SectionSetText ${SecDcs} ""
        SectionSetFlags ${SecDcs} 0
    ${EndIf}
FunctionEnd

; The settings (HKCU\Software\Brimwick\Lantrel) are the pilot's: they stay.
Section "Uninstall"
    ; Every simulator's hook-up found goes with the program; a simulator not
    ; found, or without the hook-up, is left as it is.
    nsExec::ExecToLog '"$INSTDIR\lantrel.exe" --unhook xplane'
    Pop $0
    nsExec::ExecToLog '"$INSTDIR\lantrel.exe" --unhook dcs'
    Pop $0
    Call un.EndRunningPanel
    RMDir /r "$SMPROGRAMS\Lantrel"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\imageformats"
    RMDir /r "$INSTDIR\audio"
    RMDir /r "$INSTDIR\simulator"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\lantrel.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    ${If} ${FileExists} "$INSTDIR\lantrel.exe"
        SetErrorLevel 2
        MessageBox MB_OK|MB_ICONSTOP "Lantrel could not be removed from $INSTDIR: a file is in use." /SD IDOK
        Abort
    ${EndIf}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
