; The Windows installer of Rafoun: the program folder into Program Files, shortcuts in the Start
; menu and on the desktop, and an uninstaller listed in Windows' installed programs.
;
;   makensis -V2 -DVERSION=0.1 -DPROGRAM_DIR=build-win/Rafoun \
;     -DOUTFILE=build-win/Rafoun-Setup-0.1.exe packaging/windows/rafoun.nsi
;
; scripts/windows-package.sh runs it. The shop's data never belongs to the installer: it lives in
; %LOCALAPPDATA%\Rafoun (or, with portable.txt, beside the program), and neither the installer
; nor the uninstaller ever touches it.

!ifndef VERSION | PROGRAM_DIR | OUTFILE
  !error "run with /DVERSION=<x.y> /DPROGRAM_DIR=<program folder> /DOUTFILE=<setup .exe>"
!endif

; rafoun.exe is 64-bit only, so the installer is too: a 64-bit installer writes the real
; Program Files and the 64-bit registry without WOW64 redirection, and a 32-bit Windows refuses
; it at once instead of after copying a program that cannot start there.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rafoun"

Name "$(AppName)"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Rafoun"
BrandingText "Rafoun ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

; The file properties want four numbers: 0.1 becomes 0.1.0.0.
!searchparse /noerrors "${VERSION}.0.0.0." "" V1 "." V2 "." V3 "." V4 "."
VIProductVersion "${V1}.${V2}.${V3}.${V4}"
VIAddVersionKey /LANG=0 "ProductName" "Rafoun"
VIAddVersionKey /LANG=0 "CompanyName" "Rafoun"
VIAddVersionKey /LANG=0 "FileDescription" "Rafoun Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Rafoun"

; --- pages

!define MUI_ICON "${PROGRAM_DIR}\resources\icon.ico"
!define MUI_UNICON "${PROGRAM_DIR}\resources\icon.ico"
!define MUI_ABORTWARNING
; the language picked last time is offered first, and the uninstaller speaks it too
!define MUI_LANGDLL_ALWAYSSHOW
!define MUI_LANGDLL_REGISTRY_ROOT HKLM
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "Installer Language"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(RunNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION RunUnelevated
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(KeepData)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; the first one is the fallback when Windows speaks neither
!insertmacro MUI_LANGUAGE "Arabic"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString AppName ${LANG_ARABIC} "رفون"
LangString AppName ${LANG_ENGLISH} "Rafoun"
LangString Description ${LANG_ARABIC} "نقطة البيع والمخزون"
LangString Description ${LANG_ENGLISH} "Point of sale and inventory"
LangString RunNow ${LANG_ARABIC} "تشغيل رفون الآن"
LangString RunNow ${LANG_ENGLISH} "Start Rafoun now"
LangString Running ${LANG_ARABIC} "برنامج رفون يعمل الآن من المجلد:$\r$\n$Folder$\r$\n$\r$\nأغلقه (بعد حفظ العمل) ثم اضغط «إعادة المحاولة»، أو «إلغاء» للتوقف دون تغيير شيء."
LangString Running ${LANG_ENGLISH} "Rafoun is running from the folder:$\r$\n$Folder$\r$\n$\r$\nClose it (after saving your work) and press Retry, or Cancel to stop without changing anything."
LangString RunningLog ${LANG_ARABIC} "رفون يعمل من $Folder؛ توقف دون تغيير شيء."
LangString RunningLog ${LANG_ENGLISH} "Rafoun is running from $Folder; stopped without changing anything."
LangString KeepData ${LANG_ARABIC} "تُزال ملفات البرنامج واختصاراته فقط. بيانات المحل (المبيعات والأصناف والنسخ الاحتياطية) في مجلد Rafoun داخل LocalAppData تبقى كما هي."
LangString KeepData ${LANG_ENGLISH} "Only the program's files and shortcuts are removed. The shop's data (sales, items and backups) in the Rafoun folder under LocalAppData stays as it is."
LangString FolderKept ${LANG_ARABIC} "بقي المجلد $INSTDIR لأن فيه ملفات لم يضعها المثبّت (مثل بيانات محل)؛ لم يُحذف منها شيء."
LangString FolderKept ${LANG_ENGLISH} "The folder $INSTDIR was kept: it holds files the installer did not put there (such as a shop's data), and none of them was deleted."

; --- the program's files, listed at compile time
; Every file of the program folder is named one by one, for the installer and for the
; uninstaller alike: the uninstaller deletes exactly these names and then removes the folders
; only if they are empty. It never deletes the install folder wholesale (no RMDir /r, no
; wildcards), because a store.db and its backup folder may stand there: an older version kept
; the shop's data beside the program, and a portable.txt put into the folder does the same.
!if ! /FileExists "${PROGRAM_DIR}/rafoun.exe"
  !error "no rafoun.exe in ${PROGRAM_DIR}"
!endif
!tempfile FILE_LIST
; makensis turns every backslash of a !system command into a slash, so awk makes its own
!system `cd "${PROGRAM_DIR}" && { find . -type f | LC_ALL=C sort | sed "s/^/f /"; find . -type d | LC_ALL=C sort -r | sed "s/^/d /"; } | awk 'BEGIN { b = sprintf("%c", 92); q = sprintf("%c", 34) } $0 != "d ." { n = split(substr($0, 5), part, "/"); w = part[1]; d = ""; for (i = 2; i <= n; i++) { d = w; w = w b part[i] } if (substr($0, 1, 1) == "f") print "!insertmacro PROGRAM_FILE " q d q " " q w q; else print "!insertmacro PROGRAM_DIR " q w q }' > "${FILE_LIST}"` = 0

; Waits until rafoun.exe in FOLDER is not running, since Windows refuses to replace or delete a
; running program's files. A running .exe cannot be opened for writing, which works for any
; user's session and ignores a portable copy running from elsewhere. Silent: no question, the
; run stops before anything has changed (exit code 2).
Var Folder
!macro WAIT_UNTIL_CLOSED FOLDER
  StrCpy $Folder "${FOLDER}"
  ${Do}
    ${IfNot} ${FileExists} "$Folder\rafoun.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$Folder\rafoun.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDCANCEL`
      DetailPrint "$(RunningLog)"
      Abort
    ${EndIf}
  ${Loop}
!macroend

Function .onInit
  SetRegView 64
  ; an upgrade goes where the last version went, unless /D= named another folder
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $INSTDIR == "$PROGRAMFILES64\Rafoun"
    StrCpy $INSTDIR $0
  ${EndIf}
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

; An installer started by an administrator for a cashier's account would start the program as
; the administrator, whose LocalAppData is not the cashier's: the shop's data would go there.
; Explorer starts it as the user who is signed in.
Function RunUnelevated
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\rafoun.exe"'
FunctionEnd

Section "Rafoun" SecProgram
  SetShellVarContext all
  ; the installed version, which may be elsewhere when another folder was chosen
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 == ""
    StrCpy $1 $INSTDIR
  ${EndIf}
  !insertmacro WAIT_UNTIL_CLOSED $INSTDIR
  ${If} $1 != $INSTDIR
    !insertmacro WAIT_UNTIL_CLOSED $1
  ${EndIf}

  ; An upgrade first lets the installed version's uninstaller take away its own files (it keeps
  ; the data, like every uninstall), so no DLL of an older Qt stays behind; _?= makes it run in
  ; place and wait.
  ${If} ${FileExists} "$1\uninstall.exe"
    DetailPrint '"$1\uninstall.exe" /S'
    ExecWait '"$1\uninstall.exe" /S _?=$1'
    Delete "$1\uninstall.exe"
    RMDir "$1"
  ${EndIf}

  !macro PROGRAM_FILE DIR PATH
    !if "${DIR}" == ""
      SetOutPath "$INSTDIR"
    !else
      SetOutPath "$INSTDIR\${DIR}"
    !endif
    File "${PROGRAM_DIR}\${PATH}"
  !macroend
  !macro PROGRAM_DIR DIR
    CreateDirectory "$INSTDIR\${DIR}"
  !macroend
  !include "${FILE_LIST}"
  !macroundef PROGRAM_FILE
  !macroundef PROGRAM_DIR

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; the working folder of the shortcuts is the program's ($OUTDIR)
  CreateShortCut "$SMPROGRAMS\Rafoun.lnk" "$INSTDIR\rafoun.exe" "" \
    "$INSTDIR\resources\icon.ico" 0 SW_SHOWNORMAL "" "$(Description)"
  CreateShortCut "$DESKTOP\Rafoun.lnk" "$INSTDIR\rafoun.exe" "" \
    "$INSTDIR\resources\icon.ico" 0 SW_SHOWNORMAL "" "$(Description)"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Rafoun"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\resources\icon.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Rafoun"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; MUI saves it after the pages only; the uninstaller of a silent install needs it too
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Installer Language" "$LANGUAGE"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; in KB, as Windows reads it: the program's files, not whatever data is beside them
  SectionGetSize ${SecProgram} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; --- the uninstaller

Function un.onInit
  SetRegView 64
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro WAIT_UNTIL_CLOSED $INSTDIR

  Delete "$SMPROGRAMS\Rafoun.lnk"
  Delete "$DESKTOP\Rafoun.lnk"

  ; the installed files by name, then their folders if empty (see the file list above)
  !macro PROGRAM_FILE DIR PATH
    Delete "$INSTDIR\${PATH}"
  !macroend
  !macro PROGRAM_DIR DIR
    RMDir "$INSTDIR\${DIR}"
  !macroend
  !include "${FILE_LIST}"
  !macroundef PROGRAM_FILE
  !macroundef PROGRAM_DIR
  Delete "$INSTDIR\uninstall.exe"
  ; %LOCALAPPDATA%\Rafoun is never named here: the shop's data outlives the program
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*.*"
    DetailPrint "$(FolderKept)"
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

!delfile "${FILE_LIST}"
