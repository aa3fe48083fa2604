; The peer installer of the installation benchmark: the same files, an uninstaller and an
; uninstall key, as an installation of ours writes them.
;   makensis -DSOURCE=folder -DOUTFILE=setup.exe [-DLZMA] [-DSHOWN] bench.nsi
; SHOWN: what an unattended installation of ours shows, run without /S: a full-screen gradient
; behind the installer and its progress page alone, which closes itself at the end.
!ifdef LZMA
SetCompressor /SOLID lzma
!endif
!ifdef SHOWN
BGGradient 000080 0000FF FFFFFF
AutoCloseWindow true
Page instfiles
!endif
Unicode true
Name "Bench"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Bench"
RequestExecutionLevel admin
ShowInstDetails nevershow

Section
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench" "DisplayName" "Bench"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench" "InstallLocation" "$INSTDIR"
SectionEnd

Section "Uninstall"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bench"
SectionEnd
