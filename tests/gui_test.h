// The Linux window tests' shared part: the fixture GuiTest (a TfrmMain shown offscreen with its
// desktop replaced, gui_fixture.h) over a temporary folder, GuiLongJobTest (a job inside a large
// file), and readable failure messages for texts. test_gui_main.cpp gives the offscreen platform its
// screen: SUMBRIX_TEST_SCREEN ("WIDTHxHEIGHT", 1920x1200 when unset); ctest also runs the geometry
// cases on small screens.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine_support.h"
#include "gui_fixture.h"
#include "hashrun.h"
#include "logview.h"
#include "pathdelegate.h"
#include "resultmodel.h"
#include "test_support.h"
#include "ucontrols.h"
#include "umain.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& Text, std::ostream* Out) {
  *Out << '"' << Text.toStdString() << '"';
}

namespace guitest {

// What a tooltip reads: its rich text as plain text, without the zero-width places to break.
inline QString TipPlainText(const QVariant& Tip) {
  return Tip.isValid()
             ? QTextDocumentFragment::fromHtml(Tip.toString()).toPlainText().remove(QChar(0x200B))
             : QString();
}

using testsupport::HashText;
using testsupport::ReadFile;
using testsupport::TNoFileGrowth;
using testsupport::TTempDir;
using testsupport::WriteFile;

using GuiTest = TGuiFixture<TTempDir>;

class GuiLongJobTest : public GuiTest {
protected:
  // Starts a SHA-512 job over a large sparse file and waits until it is inside the file.
  void StartLongJob() {
    const std::string Big = Dir / "big.bin";
    WriteFile(Big, "");
    std::filesystem::resize_file(Big, 8ull << 30);
    Control<TRadioGroup>(*Form, "rgAlgo").SetItemIndex(2);
    Start(Big);
    ASSERT_TRUE(WaitFor([&] { return Control<QLabel>(*Form, "lblCurrent").text().endsWith('%'); }));
  }
};

}  // namespace guitest
