// Tests of the main window, driven offscreen (gui_test.h): what the window exchanges with the
// desktop: dropped files and folders, drops taken as copy or link, the selected rows copied as
// checksum lines, the checksum file and its folder handed to the desktop.
#include "gui_test.h"
#include "recordfile.h"
#include "test_reference.h"

namespace {

using namespace guitest;

// Open output and Open folder hand the desktop full paths, even from relative names; a desktop
// that cannot open one is told in a message box; with nothing to open both stay disabled and a
// click opens nothing (never the program's own folder).
TEST_F(GuiTest, OpenOutputAndOpenFolderHandTheDesktopFullPaths) {
  WriteFile(Dir / "a.txt", "a");
  const std::filesystem::path Before = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").setText("sums.txt");
  Start("a.txt");
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  ASSERT_TRUE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  Control<QPushButton>(*Form, "btnOpenOutput").click();
  Control<QPushButton>(*Form, "btnOpenFolder").click();
  EXPECT_EQ(Opened, QStringList({QString::fromStdString(Dir / "sums.txt"),
                                 QString::fromStdString(Dir.Path() + "/")}));
  EXPECT_TRUE(Messages.empty());
  std::filesystem::current_path(Before);  // the names were made full at the job's end

  DesktopOpens = false;
  Control<QPushButton>(*Form, "btnOpenOutput").click();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Messages[0].Text,
            "The desktop could not open:\r\n" + QString::fromStdString(Dir / "sums.txt"));

  // A verify job leaves no output; an empty input names no folder.
  WriteFile(Dir / "v.md5", "");
  Control<TRadioGroup>(*Form, "rgMode").Button(1)->click();
  Start(Dir / "v.md5");
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenOutput").isEnabled());
  EXPECT_TRUE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  Control<QLineEdit>(*Form, "edtInput").clear();
  EXPECT_FALSE(Control<QPushButton>(*Form, "btnOpenFolder").isEnabled());
  Opened.clear();
  TfrmMainProbe::btnOpenFolderClick(*Form);
  TfrmMainProbe::btnOpenOutputClick(*Form);
  EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(GuiTest, DroppedFileOrFolderFillsTheInputOnly) {
  WriteFile(Dir / "f.txt", "x");
  Control<QCheckBox>(*Form, "chkOutput").setChecked(true);
  Control<QLineEdit>(*Form, "edtOutput").clear();
  for (const auto& [Dropped, Expected] : std::vector<std::pair<std::string, std::string>>{
           {Dir.Path(), Dir / "*"}, {Dir / "f.txt", Dir / "f.txt"}}) {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dropped))});
    QDragEnterEvent Enter(QPoint(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &Drop);
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(), Expected);
  }
  EXPECT_EQ(Control<QLineEdit>(*Form, "edtOutput").text().toStdString(), Dir / "checksums.txt");
  EXPECT_FALSE(TfrmMainProbe::Running(*Form));
}

// Copy (Ctrl+C in the list, or its context menu) puts the selected rows on the clipboard as lines
// of a checksum file, in list order, each with CR LF: a calculate row as the console writes its
// record (NOT FOUND and ERROR in the token's place), a verify row as its record was, whatever the
// form of its line. The engine's reader gets every token and name back.
TEST_F(GuiTest, CopyPutsSelectedRowsOnTheClipboardAsChecksumLines) {
  const std::string Md5 = std::string(32, 'E');
  const std::string Sha = std::string(128, 'a');
  const auto Records = std::make_shared<const TTextLines>(
      Md5 + " */d/Gr\xC3\xBC\xC3\x9F" + "e.txt\r\n" + "  NOTAHASH  *  /d/i  \r\n" + "BAD," + Sha +
      ",\"/d/q\"\"a,b.txt\"\r\n");
  TfrmMainProbe::Results(*Form).SetLines(Records);
  AppendRow(TfrmMainProbe::Results(*Form), hsOK, "CBC30402712739", "/d/a b.txt", "CRC");
  AppendRow(TfrmMainProbe::Results(*Form), hsMissing, "NOT FOUND", "/d/gone.txt", "CRC");
  AppendRow(TfrmMainProbe::Results(*Form), hsError, "ERROR", "/proc/self/mem", "MD5");
  StageRecordLine(TfrmMainProbe::Results(*Form), *Records, hsGood, 0);
  StageRecordLine(TfrmMainProbe::Results(*Form), *Records, hsInvalid, 1);
  StageRecordLine(TfrmMainProbe::Results(*Form), *Records, hsBad, 2);
  TfrmMainProbe::Results(*Form).ShowStaged();
  const std::vector<std::string> Lines = {"CBC30402712739 */d/a b.txt",
                                          "NOT FOUND */d/gone.txt",
                                          "ERROR */proc/self/mem",
                                          Md5 + " */d/Gr\xC3\xBC\xC3\x9F" + "e.txt",
                                          "NOTAHASH */d/i",
                                          Sha + " */d/q\"a,b.txt"};

  QTableView* List = &Control<QTableView>(*Form, "lvResults");
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  List->setFocus(Qt::TabFocusReason);
  auto Select = [&](const std::vector<int>& Picked) {
    List->clearSelection();
    for (int Row : Picked)
      List->selectionModel()->select(Rows().index(Row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  struct TCase {
    const char* What;
    std::function<void()> Pick;
    std::vector<int> Copied;
  };
  const TCase Cases[] = {
      {"one calculate row", [&] { Select({0}); }, {0}},
      {"rows picked out of order",
       [&] {
         Select({4, 1, 2});
       },
       {1, 2, 4}},
      {"overlapping picks",
       [&] {
         Select({3, 3, 2});
       },
       {2, 3}},
      {"Ctrl+A",
       [&] { QTest::keyClick(List, Qt::Key_A, Qt::ControlModifier); },
       {0, 1, 2, 3, 4, 5}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    C.Pick();
    std::string Expected;
    for (int Row : C.Copied) Expected += Lines[static_cast<size_t>(Row)] + "\r\n";
    const QString Text = QString::fromStdString(Expected);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text) << "Ctrl+C";
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(Control<QAction>(*Form, "actCopy").isEnabled());
    Control<QAction>(*Form, "actCopy").trigger();  // the context menu's item
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text) << "the context menu";
    const TTextLines Copied = DecodeTextLines(Expected);
    ASSERT_EQ(Copied.size(), C.Copied.size());
    for (const std::string_view Line : Copied) {
      std::string Token, Name;
      ASSERT_TRUE(ParseChecksumLine(Line, Token, Name)) << Line;
      EXPECT_EQ(RecordLine(Token, Name), Line);
    }
  }
  // The context menu holds Copy; with nothing selected it is disabled and Ctrl+C copies nothing.
  EXPECT_EQ(List->contextMenuPolicy(), Qt::ActionsContextMenu);
  EXPECT_TRUE(List->actions().contains(&Control<QAction>(*Form, "actCopy")));
  EXPECT_EQ(Control<QAction>(*Form, "actCopy").text(), "&Copy");
  List->clearSelection();
  EXPECT_FALSE(Control<QAction>(*Form, "actCopy").isEnabled());
  QGuiApplication::clipboard()->setText("kept");
  QTest::keyClick(List, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  Select({0});
  TfrmMainProbe::Results(*Form).Clear();
  EXPECT_FALSE(Control<QAction>(*Form, "actCopy").isEnabled());
}

TEST_F(GuiTest, DropsAreTakenAsCopyOrLinkNeverAsMove) {
  WriteFile(Dir / "f.txt", "x");
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Dir / "f.txt"))});
  struct TCase {
    Qt::DropActions Possible;
    Qt::KeyboardModifiers Keys;  // Shift proposes Move where it is possible
    bool Accepted;
    Qt::DropAction Action;
  };
  const TCase Cases[] = {
      {Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true, Qt::CopyAction},
      {Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, true, Qt::CopyAction},
      {Qt::MoveAction | Qt::LinkAction, Qt::NoModifier, true, Qt::LinkAction},
      {Qt::LinkAction, Qt::NoModifier, true, Qt::LinkAction},
      {Qt::MoveAction, Qt::NoModifier, false, Qt::IgnoreAction},
  };
  for (const TCase& C : Cases) {
    Control<QLineEdit>(*Form, "edtInput").clear();
    QDragEnterEvent Enter(QPoint(500, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Enter.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_EQ(Enter.isAccepted(), C.Accepted) << C.Possible.toInt();
    QDragMoveEvent Move(QPoint(510, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Move.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Move);
    EXPECT_EQ(Move.isAccepted(), C.Accepted) << C.Possible.toInt();
    QDropEvent Drop(QPointF(510, 300), C.Possible, &Data, Qt::LeftButton, C.Keys);
    Drop.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Drop);
    EXPECT_EQ(Drop.isAccepted(), C.Accepted) << C.Possible.toInt();
    if (C.Accepted) {
      EXPECT_EQ(Enter.dropAction(), C.Action);
      EXPECT_EQ(Move.dropAction(), C.Action);
      EXPECT_EQ(Drop.dropAction(), C.Action);
    }
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(),
              C.Accepted ? Dir / "f.txt" : "");
  }
}

// A file is a checksum file when the whole lines of its start hold records with hash tokens, at
// least as many as records with other tokens; headers, comments and blank lines do not count,
// and nothing past the start is read.
TEST_F(GuiTest, AFileHoldsChecksumRecordsByTheLinesOfItsStart) {
  const std::string Md5 = std::string(32, 'a'), Crc = "CBC30402712739";
  const std::string Record = Md5 + " */d/a.txt\r\n";
  std::string Long;
  while (Long.size() < 200000) Long += Record;
  struct TCase {
    const char* What;
    std::string Content;
    bool Records;
  };
  const TCase Cases[] = {
      {"the console's file",
       "KELM Checksum Calculator v3.0 by Quorvel\r\nFile specification: /d/*\r\n\r\n" + Record,
       true},
      {"a record and a bad one, LF", Crc + " *a\nXYZ *bad token\n", true},
      {"the grid's CSV", "Result,Hash,File\r\nMD5," + Md5 + ",\"/d/a.txt\"\r\n", true},
      {"UTF-16 with its mark",
       std::string("\xFF\xFE", 2) +
           [&] {
             std::string Wide;
             for (char C : Record) Wide += std::string{C, '\0'};
             return Wide;
           }(),
       true},
      {"a long file", Long, true},
      {"more bad tokens than hashes", Record + "XYZ *a\r\nABC *b\r\n", false},
      {"a list of names", "/d/a.txt\r\n/d/b.txt\r\n", false},
      {"names with asterisks", "a *b\r\nnotes *draft\r\n", false},
      {"empty", "", false},
      {"random bytes", testsupport::RandomBytes(100000, 7), false},
      {"a record beyond the start", std::string(70000, '\n') + Record, false},
  };
  for (const TCase& C : Cases) {
    WriteFile(Dir / "f", C.Content);
    EXPECT_EQ(HoldsChecksumRecords(Dir / "f"), C.Records) << C.What;
  }
  EXPECT_FALSE(HoldsChecksumRecords(Dir / "none"));
  EXPECT_FALSE(HoldsChecksumRecords(Dir.Path()));
}

// A dropped checksum file switches to Verify with it as the input; any other file, and a folder,
// to Calculate; nothing starts. A drop of several files is taken (as a copy), but refused with its
// reason in the status bar, the input and the operation as they were.
TEST_F(GuiTest, ADroppedChecksumFileIsVerifiedAndSeveralFilesAreRefusedWithTheirReason) {
  WriteFile(Dir / "a.txt", "abc");
  WriteFile(Dir / "sums.txt", HashText(haMD5, Dir / "a.txt") + " *" + (Dir / "a.txt") + "\r\n");
  auto Drop = [&](const std::vector<std::string>& Paths) {
    QMimeData Data;
    QList<QUrl> Urls;
    for (const std::string& Path : Paths) Urls << QUrl::fromLocalFile(QString::fromStdString(Path));
    Data.setUrls(Urls);
    QDragEnterEvent Enter(QPoint(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    Enter.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Dropped(QPointF(500, 300), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    Dropped.setAccepted(false);
    QApplication::sendEvent(Form.get(), &Dropped);
    EXPECT_TRUE(Dropped.isAccepted());
  };
  struct TCase {
    std::vector<std::string> Dropped;
    int Mode;  // the operation afterwards
    std::string Input;
    QString Status;
  };
  const TCase Cases[] = {
      {{Dir / "sums.txt"}, 1, Dir / "sums.txt", "Ready."},
      {{Dir / "a.txt"}, 0, Dir / "a.txt", "Ready."},
      {{Dir / "sums.txt"}, 1, Dir / "sums.txt", "Ready."},
      {{Dir.Path()}, 0, Dir / "*", "Ready."},
      {{Dir / "a.txt", Dir / "sums.txt"},
       0,
       Dir / "*",
       "Drop one file or folder at a time (2 were dropped)."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Dropped.front());
    Drop(C.Dropped);
    EXPECT_EQ(Control<TRadioGroup>(*Form, "rgMode").ItemIndex(), C.Mode);
    EXPECT_EQ(Control<TRadioGroup>(*Form, "rgAlgo").isEnabled(), C.Mode == 0);  // controls follow
    EXPECT_EQ(Control<QLineEdit>(*Form, "edtInput").text().toStdString(), C.Input);
    EXPECT_EQ(StatusText(), C.Status);
    EXPECT_FALSE(TfrmMainProbe::Running(*Form));
  }
  Drop({Dir / "sums.txt"});
  Control<QPushButton>(*Form, "btnStart").click();
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Rows().rowCount(), 1);
  EXPECT_EQ(Rows().Row(0).State, hsGood);
}

// Compare with clipboard (Ctrl+Shift+V in the list, or its context menu) selects the rows whose
// hash is the clipboard's token, trimmed and in any case, and scrolls to the first; the status
// bar names it or says that none matches. A result word or other text matches nothing.
TEST_F(GuiTest, CompareWithClipboardSelectsTheRowOfTheHash) {
  auto& Model = TfrmMainProbe::Results(*Form);
  auto& Compare = Control<QAction>(*Form, "actCompare");
  auto& List = Control<QTableView>(*Form, "lvResults");
  EXPECT_FALSE(Compare.isEnabled());  // no rows
  EXPECT_TRUE(List.actions().contains(&Compare));
  EXPECT_EQ(Compare.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  const std::string Sha = std::string(64, 'A') + std::string(64, 'b');
  for (int I = 0; I < 300; ++I)
    AppendRow(Model, hsOK, "CBC304027" + std::to_string(10000 + I), "/d/f" + std::to_string(I),
              "CRC");
  AppendRow(Model, hsError, "ERROR", "/d/err", "MD5");
  AppendRow(Model, hsOK, Sha, "/d/big.iso", "SHA-512");
  AppendRow(Model, hsOK, "CBC30402710005", "/d/again", "CRC");
  // Verify rows: only a good one's hash is its file's; a bad or missing one shows the hash its
  // record expected, which the file does not have.
  const std::string Good(32, 'C'), Bad(32, 'D'), Missing(32, 'E');
  AppendRow(Model, hsGood, Good, "/d/good", "MD5");
  AppendRow(Model, hsBad, Bad, "/d/bad", "MD5");
  AppendRow(Model, hsMissing, Missing, "/d/missing", "MD5");
  EXPECT_TRUE(Compare.isEnabled());
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  List.setFocus(Qt::TabFocusReason);
  List.scrollToBottom();

  struct TCase {
    QString Clipboard;
    bool ByKey;
    std::vector<int> Selected;  // none: the selection stays
    QString Status;
  };
  const TCase Cases[] = {
      {"CBC30402710002", true, {2}, "matches /d/f2"},
      {QString::fromStdString(" \t" + std::string(64, 'a') + std::string(64, 'B') + "\r\n"),
       false,
       {301},
       "matches /d/big.iso"},
      {"cbc30402710005", true, {5, 302}, "matches /d/f5"},
      {"CBC30402799999", true, {}, "no row matches the hash on the clipboard"},
      {"error", true, {}, "no row matches the hash on the clipboard"},
      {"CBC30402710002 */d/f2", false, {}, "no row matches the hash on the clipboard"},
      {"", true, {}, "no row matches the hash on the clipboard"},
      {QString::fromStdString(Good), true, {303}, "matches /d/good"},
      {QString::fromStdString(Bad), true, {}, "no row matches the hash on the clipboard"},
      {QString::fromStdString(Missing), true, {}, "no row matches the hash on the clipboard"},
  };
  std::vector<int> Before;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Clipboard.toStdString());
    QGuiApplication::clipboard()->setText(C.Clipboard);
    List.scrollToBottom();
    if (C.ByKey)
      QTest::keyClick(&List, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    else
      Compare.trigger();
    EXPECT_EQ(StatusText(), C.Status);
    std::vector<int> Selected;
    for (const QModelIndex& Row : List.selectionModel()->selectedRows())
      Selected.push_back(Row.row());
    std::sort(Selected.begin(), Selected.end());
    EXPECT_EQ(Selected, C.Selected.empty() ? Before : C.Selected);
    if (C.Selected.empty()) continue;
    Before = C.Selected;
    EXPECT_EQ(List.currentIndex().row(), C.Selected.front());
    EXPECT_TRUE(List.viewport()->rect().contains(List.visualRect(List.currentIndex()).center()));
  }
}

}  // namespace
