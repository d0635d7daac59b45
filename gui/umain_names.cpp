// The main window's controls by name: each control's object name (as findChild and automation
// tools find it) and the names and descriptions screen readers give them.
#include "umain.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>
#include <utility>

#include "ucontrols.h"

// Gives the built controls two sets of names: object names for lookup by code, then accessible
// names and descriptions for screen readers. Both methods walk a local table of pointers and hand
// each entry's text to the object it points to, so they run once everything in the tables exists;
// BuildControls calls them after the panels, list, log, status bar and dialogs are made.
// NameControls must also run before ConnectKeys, which adds the Alt+U hint to the description set
// here for edtOutput.
void TfrmMain::SetObjectNames() {
  // The element type is QObject because the table also holds actions, which are not widgets. The
  // pointers are copied as the table is built, and the radio buttons go by their place in the
  // caption lists of BuildOperationGroups: reordering those captions means reordering the indexes
  // here and in NameControls.
  const std::vector<std::pair<QObject*, const char*>> Names = {
      {this, "frmMain"},
      {scrContent, "scrContent"},
      {pnlTop, "pnlTop"},
      {rgMode, "rgMode"},
      {rgMode->Button(0), "rgModeCalculate"},
      {rgMode->Button(1), "rgModeVerify"},
      {rgAlgo, "rgAlgo"},
      {rgAlgo->Button(0), "rgAlgoCRC"},
      {rgAlgo->Button(1), "rgAlgoMD5"},
      {rgAlgo->Button(2), "rgAlgoSHA512"},
      {lblInput, "lblInput"},
      {edtInput, "edtInput"},
      {btnBrowseFile, "btnBrowseFile"},
      {btnBrowseFolder, "btnBrowseFolder"},
      {chkRecurse, "chkRecurse"},
      {chkFileList, "chkFileList"},
      {chkOutput, "chkOutput"},
      {edtOutput, "edtOutput"},
      {btnBrowseOutput, "btnBrowseOutput"},
      {btnStart, "btnStart"},
      {btnStop, "btnStop"},
      {lblHint, "lblHint"},
      {splitLog, "splitLog"},
      {lvResults, "lvResults"},
      {actCopy, "actCopy"},
      {actCompare, "actCompare"},
      {memoLog, "memoLog"},
      {pnlBottom, "pnlBottom"},
      {lblCurrent, "lblCurrent"},
      {pbProgress, "pbProgress"},
      {btnExport, "btnExport"},
      {btnOpenOutput, "btnOpenOutput"},
      {btnOpenFolder, "btnOpenFolder"},
      {statusBar, "statusBar"},
      {dlgOpen, "dlgOpen"},
      {dlgSave, "dlgSave"},
      {dlgFolder, "dlgFolder"},
  };
  for (const auto& [Object, Name] : Names) Object->setObjectName(QString::fromLatin1(Name));
}

// A splitter's handle(0) is always hidden, so the divider between list and log is handle(1), which
// exists only once both have been added to splitLog.
void TfrmMain::NameControls() {
  // What a screen reader speaks for each control: its caption without the access key's marker (or
  // what a caption-less control is for) and a sentence on what it does. The reader gets the access
  // key itself from the caption.
  const std::vector<std::tuple<QWidget*, const char*, const char*>> Names = {
      {rgMode, "Operation", "Calculate the checksums of files, or verify a checksum file"},
      {rgMode->Button(0), "Calculate", "Hash the files that match the input"},
      {rgMode->Button(1), "Verify", "Check every record of the checksum file named by the input"},
      {rgAlgo, "Algorithm", "The hash that Calculate writes"},
      {rgAlgo->Button(0), "KELM CRC", "A 16-bit CRC"},
      {rgAlgo->Button(1), "MD5", "An MD5 digest"},
      {rgAlgo->Button(2), "SHA-512", "A SHA-512 digest"},
      {btnBrowseFile, "Browse file...", "Choose the input file"},
      {btnBrowseFolder, "Browse folder...", "Choose a folder: every file in it is hashed"},
      {chkRecurse, "Recurse sub-directories", "Also hash the matching files of every sub-folder"},
      {chkFileList, "Input is a list of files (-@)",
       "The input is a text file that names one file per line"},
      {chkOutput, "Also write results to file", "Write the checksums to a checksum file as well"},
      {edtOutput, "Output file", "The checksum file to write; Enter starts the job"},
      {btnBrowseOutput, "Browse output file", "Choose the checksum file to write"},
      {btnStart, "Start", "Start the job"},
      {btnStop, "Stop", "Stop the running job"},
      {lvResults, "Results", "One row per file: result, hash and file name"},
      {memoLog, "Log", "The messages of the job"},
      {splitLog, "Result list and log", "The result list above the log, a divider between them"},
      {splitLog->handle(1), "Divider",
       "Drag it up or down to share the height between the result list and the log"},
      {pbProgress, "Progress", "How many items of the job are done"},
      {btnExport, "Export grid...", "Save the result list as a CSV file"},
      {btnOpenOutput, "Open output", "Open the checksum file that the job wrote"},
      {btnOpenFolder, "Open folder", "Open the folder of the checksum file or of the input"},
  };
  for (const auto& [Control, Name, Description] : Names) {
    Control->setAccessibleName(QString::fromLatin1(Name));
    // This replaces the whole description. Run after ConnectKeys, it would cut the one of
    // edtOutput back from "...Enter starts the job; Alt+U puts the focus here" to its first part.
    Control->setAccessibleDescription(QString::fromLatin1(Description));
  }
  statusBar->setAccessibleName(QStringLiteral("Status"));
  // The buddy makes the label's access key, Alt+L for "Fi&le", focus the edit. It also lends the
  // edit the label's caption as its accessible name, so edtInput has no entry in the table.
  lblInput->setBuddy(edtInput);
  // The hint ends with a full stop and no space, hence the leading space here. This description
  // and the name below are copies: ArrangeTop changes only the hint's font, wrapping and size, but
  // a new hint text would need both set again.
  edtInput->setAccessibleDescription(lblHint->text() + QStringLiteral(" Enter starts the job."));
  lblHint->setAccessibleName(lblHint->text());
}
