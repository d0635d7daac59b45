// Tests of the main window, driven offscreen (gui_test.h): the grid's model, the log pane and the
// paint throttle, each on its own.
#include "gui_test.h"

namespace {

using namespace guitest;

// The row store gives back every row it was given, through Row and through the model's roles:
// texts of any length (a file name longer than a block of the store), names outside ASCII, empty
// cells, and more distinct result texts than it keeps in its table. Staged rows stay out of the
// list until they are shown, all in one insertion.
TEST(ResultModel, KeepsEveryRowThroughItsRoles) {
  struct TCase {
    THashState State;
    std::string Hash, File, Text;
  };
  std::vector<TCase> Cases = {
      {hsOK, "CBC30402712739", "/data/a.txt", "CRC"},
      {hsMissing, "NOT FOUND", "/data/Grüße \"q\",x.txt", "CRC"},
      {hsError, "ERROR", "", "CRC"},
      {hsOK, "", "/data/stopped.iso", "SHA-512"},
      {hsGood, std::string(128, 'a'), "/d/" + std::string(3 << 20, 'n'), "GOOD"},
      {hsBad, std::string(32, 'F'), "/d/b", "BAD"},
      {hsInvalid, "12345", "/d/i", "INVALID HASH"},
  };
  for (int I = 0; I < 300; ++I)
    Cases.push_back({static_cast<THashState>(I % 6), "H" + std::to_string(I),
                     "/f/" + std::to_string(I), "T" + std::to_string(I)});

  TResultModel Model;
  std::vector<std::pair<int, int>> Inserted;
  QObject::connect(&Model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int First, int Last) {
                     Inserted.push_back({First, Last});
                   });
  AppendRow(Model, Cases[0].State, Cases[0].Hash, Cases[0].File, Cases[0].Text);
  for (size_t I = 1; I < Cases.size(); ++I)
    Model.Stage(Cases[I].State, Cases[I].Hash, Cases[I].File, Cases[I].Text);
  EXPECT_EQ(Model.rowCount(), 1);
  EXPECT_TRUE(Model.HasStaged());
  EXPECT_FALSE(Model.data(Model.index(1, 0)).isValid());
  Model.ShowStaged();
  EXPECT_FALSE(Model.HasStaged());
  const int Count = static_cast<int>(Cases.size());
  EXPECT_EQ(Inserted, (std::vector<std::pair<int, int>>{{0, 0}, {1, Count - 1}}));
  ASSERT_EQ(Model.rowCount(), Count);
  EXPECT_EQ(Model.columnCount(), 3);

  auto Q = [](const std::string& Text) { return QString::fromStdString(Text); };
  for (int Row = 0; Row < Count; ++Row) {
    const TCase& C = Cases[static_cast<size_t>(Row)];
    SCOPED_TRACE(Row);
    const TResultRow Stored = Model.Row(Row);
    EXPECT_EQ(Stored.State, C.State);
    EXPECT_EQ(Stored.Hash, C.Hash);
    EXPECT_EQ(Stored.File, C.File);
    EXPECT_EQ(Stored.Text, C.Text);
    const std::string* Cells[] = {&C.Text, &C.Hash, &C.File};
    for (int Column = 0; Column < 3; ++Column) {
      const QModelIndex Index = Model.index(Row, Column);
      EXPECT_EQ(Model.data(Index, Qt::DisplayRole).toString(), Q(*Cells[Column]));
      const QVariant Tip = Model.data(Index, Qt::ToolTipRole);
      EXPECT_EQ(Tip.isValid(), Column != 0 && !Cells[Column]->empty());
      EXPECT_EQ(TipPlainText(Tip), Column == 0 ? QString() : Q(*Cells[Column]));
      EXPECT_EQ(Model.data(Index, Qt::BackgroundRole).value<QColor>(), StateBackground(C.State));
      EXPECT_EQ(Model.data(Index, Qt::ForegroundRole).value<QColor>(), StateTextColor(C.State));
      EXPECT_EQ(Model.data(Index, TResultModel::StateRole).toInt(), C.State);
    }
  }
  Model.Clear();
  EXPECT_EQ(Model.rowCount(), 0);
  AppendRow(Model, hsGood, "h", "f", "GOOD");
  EXPECT_EQ(Model.Row(0).Text, "GOOD");
  EXPECT_EQ(Model.Row(0).File, "f");
}

// Verify rows refer to their lines of the checksum file: each shows its record's token and name
// and its verdict's word, beside rows given as texts, in every form of line (one that does not
// fit the compact row is kept as texts); Clear lets go of the lines.
TEST(ResultModel, RecordRowsReadTheirLinesOfTheChecksumFile) {
  auto Lines = std::make_shared<const TTextLines>(
      "; a comment\r\n"
      "CBC30402712345 */d/Gr\xC3\xBC\xC3\x9F"
      "e.txt\r\n"
      "GOOD," +
      std::string(32, 'F') +
      ",\"/d/q\"\"a,b.txt\"\r\n"
      "  NOTAHASH  *  /d/i  \r\n" +
      std::string(16, ' ') + "ABC *" + std::string(16, ' ') + "/d/far\r\n" + std::string(300, 'a') +
      " */d/long\r\n");
  TResultModel Model;
  Model.SetLines(Lines);
  AppendRow(Model, hsOK, "H", "/f", "CRC");
  StageRecordLine(Model, *Lines, hsMissing, 1);
  StageRecordLine(Model, *Lines, hsBad, 2);
  StageRecordLine(Model, *Lines, hsInvalid, 3);
  StageRecordLine(Model, *Lines, hsInvalid, 4);
  StageRecordLine(Model, *Lines, hsBad, 5);
  {  // texts equal to the line's but not in it are the row's own, gone once staged
    std::string Token = "CBC30402712345", Name =
                                              "/d/Gr\xC3\xBC\xC3\x9F"
                                              "e.txt";
    Model.StageRecord(hsGood, 1, Token, Name);
    Token.assign(Token.size(), '?');
    Name.assign(Name.size(), '?');
  }
  Model.ShowStaged();
  ASSERT_EQ(Model.rowCount(), 7);
  const std::vector<std::tuple<THashState, std::string, std::string, std::string>> Expected = {
      {hsOK, "CRC", "H", "/f"},
      {hsMissing, "MISSING", "CBC30402712345",
       "/d/Gr\xC3\xBC\xC3\x9F"
       "e.txt"},
      {hsBad, "BAD", std::string(32, 'F'), "/d/q\"a,b.txt"},
      {hsInvalid, "INVALID HASH", "NOTAHASH", "/d/i"},
      {hsInvalid, "INVALID HASH", "ABC", "/d/far"},
      {hsBad, "BAD", std::string(300, 'a'), "/d/long"},
      {hsGood, "GOOD", "CBC30402712345",
       "/d/Gr\xC3\xBC\xC3\x9F"
       "e.txt"},
  };
  for (int Row = 0; Row < 7; ++Row) {
    const auto& [State, Text, Hash, File] = Expected[static_cast<size_t>(Row)];
    const TResultRow Stored = Model.Row(Row);
    EXPECT_EQ(Stored.State, State);
    EXPECT_EQ(Stored.Text, Text);
    EXPECT_EQ(Stored.Hash, Hash);
    EXPECT_EQ(Stored.File, File);
    EXPECT_EQ(Model.data(Model.index(Row, 2)).toString(), QString::fromStdString(File));
    EXPECT_EQ(Model.data(Model.index(Row, 0), Qt::BackgroundRole).value<QColor>(),
              StateBackground(State));
  }
  EXPECT_EQ(GridCsv(Model).toStdString(),
            "Result,Hash,File\r\nCRC,H,\"/f\"\r\n"
            "MISSING,CBC30402712345,\"/d/Gr\xC3\xBC\xC3\x9F"
            "e.txt\"\r\n"
            "BAD," +
                std::string(32, 'F') +
                ",\"/d/q\"\"a,b.txt\"\r\n"
                "INVALID HASH,NOTAHASH,\"/d/i\"\r\n"
                "INVALID HASH,ABC,\"/d/far\"\r\n"
                "BAD," +
                std::string(300, 'a') +
                ",\"/d/long\"\r\n"
                "GOOD,CBC30402712345,\"/d/Gr\xC3\xBC\xC3\x9F"
                "e.txt\"\r\n");
  EXPECT_EQ(Lines.use_count(), 2);
  Model.Clear();
  EXPECT_EQ(Lines.use_count(), 1);
  EXPECT_EQ(Model.rowCount(), 0);
}

// Lines held elsewhere read through the log's resolver like the lines it holds: shown, copied and
// counted alike. One whose text holds a line break is split as appended text is; clear lets go of
// the resolver.
// A path too wide for its cell keeps its file's name whole and gives up the end of its folders;
// a path with no folder, or a name too long by itself, loses its middle. The result always fits.
TEST(FitPath, KeepsTheNameAndFitsTheWidth) {
  const QFont Font;
  const QFontMetrics Metrics(Font);
  const QString Ellipsis(QChar(0x2026));
  struct TCase {
    const char* What;
    QString Path;
    QString Width;  // a text as wide as the cell
    QString Starts, Ends;
    bool Cut;
  };
  const QString Deep = "/usr/share/doc/libapt-pkg-perl/examples/a/b/c/changelog.Debian.gz";
  const TCase Cases[] = {
      {"fits", "/tmp/a.txt", "/tmp/a.txtXX", "/tmp/a.txt", "/tmp/a.txt", false},
      {"deep", Deep, "/usr/share/doc/libapt-pkg/changelog.Debian.gz", "/usr/share/",
       Ellipsis + "/changelog.Debian.gz", true},
      {"no folder", QString(60, 'n') + "end", QString(20, 'n'), "nnn", "end", true},
      {"a long name", "/d/" + QString(60, 'n') + "end.txt", QString(20, 'n'), "/d/", "end.txt",
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const int Width = Metrics.horizontalAdvance(C.Width);
    const QString Fitted = FitPath(C.Path, Metrics, Width);
    EXPECT_LE(Metrics.horizontalAdvance(Fitted), Width) << Fitted.toStdString();
    EXPECT_TRUE(Fitted.startsWith(C.Starts)) << Fitted.toStdString();
    EXPECT_TRUE(Fitted.endsWith(C.Ends)) << Fitted.toStdString();
    EXPECT_EQ(Fitted.contains(Ellipsis), C.Cut) << Fitted.toStdString();
  }
}

// At 800x600 a SHA-512 token and a deep path show their ends: the token loses its middle, the
// path the end of its folders but not its file's name; their tooltips, shown as the list shows
// them, wrap within an 800 px screen and read the whole text.
TEST_F(GuiTest, LongHashesAndPathsShowTheirEndsAndTheirTipsFitTheScreen) {
  Form->resize(796, 596);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  std::string Token;
  for (int I = 0; I < 8; ++I) Token += "0123456789ABCDEF";
  const std::string Deep =
      "/usr/share/doc/libapt-pkg-perl/examples/some/deeper/folders/"
      "changelog.Debian.gz";
  AppendRow(TfrmMainProbe::Results(*Form), hsOK, Token, Deep, "SHA-512");
  auto& List = Control<QTableView>(*Form, "lvResults");
  const QFontMetrics Metrics(List.font());

  // The hash fits its column or loses its middle, its first and last digits in view.
  ASSERT_GT(Metrics.horizontalAdvance(QString::fromStdString(Token)), List.columnWidth(1));
  EXPECT_EQ(List.textElideMode(), Qt::ElideMiddle);

  auto* Paths = dynamic_cast<TPathDelegate*>(List.itemDelegateForColumn(2));
  ASSERT_NE(Paths, nullptr);
  QStyleOptionViewItem Option;
  Option.initFrom(List.viewport());
  Option.widget = &List;
  Option.rect = List.visualRect(Rows().index(0, 2));
  ASSERT_LT(Option.rect.width(), Metrics.horizontalAdvance(QString::fromStdString(Deep)));
  const QString Shown = Paths->ShownText(Option, Rows().index(0, 2));
  EXPECT_TRUE(Shown.startsWith("/usr/")) << Shown.toStdString();
  EXPECT_TRUE(Shown.endsWith(QChar(0x2026) + QString("/changelog.Debian.gz")))
      << Shown.toStdString();
  EXPECT_LE(Metrics.horizontalAdvance(Shown), Option.rect.width());

  for (const int Column : {1, 2}) {
    SCOPED_TRACE(Column);
    const QVariant Tip = Rows().data(Rows().index(0, Column), Qt::ToolTipRole);
    EXPECT_EQ(TipPlainText(Tip).toStdString(), Column == 1 ? Token : Deep);
    QToolTip::showText(List.viewport()->mapToGlobal(QPoint(5, 5)), Tip.toString(), List.viewport());
    QWidget* Shown = nullptr;
    for (QWidget* Top : QApplication::topLevelWidgets())
      if (Top->objectName() == "qtooltip_label" && Top->isVisible()) Shown = Top;
    ASSERT_NE(Shown, nullptr);
    EXPECT_LE(Shown->width(), 800);
    QToolTip::hideText();
  }
}

TEST(LogView, ReferencedLinesReadLikeItsOwn) {
  TLogView Log;
  Log.resize(400, 120);
  Log.show();
  auto Names = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"   /d/a",
                               "   /d/Gr\xC3\xBC\xC3\x9F"
                               "e \xF0\x9F\x98\x80",
                               "   /d/x\xE2\x80\xA9y"});
  Log.SetLineResolver(
      [Names](uint64_t Reference, std::string& Text) { Text = (*Names)[Reference]; });
  Log.AppendText("Missing:");
  for (uint64_t Reference : {0, 1, 2, 0}) Log.AppendReference(Reference);
  Log.AppendText("end");
  const QString All =
      QString::fromUtf8("Missing:\n   /d/a\n   /d/Grüße \U0001F600\n   /d/x\ny\n   /d/a\nend");
  EXPECT_EQ(Log.LineCount(), 7);
  EXPECT_EQ(Log.toPlainText(), All);
  EXPECT_EQ(Log.Line(2), QString::fromUtf8("   /d/Grüße \U0001F600"));
  QAccessibleTextInterface* Text = QAccessible::queryAccessibleInterface(&Log)->textInterface();
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->characterCount(), All.size());
  EXPECT_EQ(Text->text(10, 30), All.mid(10, 20));
  Log.SelectAll();
  Log.Copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), All);

  EXPECT_EQ(Names.use_count(), 2);
  Log.clear();
  EXPECT_EQ(Names.use_count(), 1);
  EXPECT_EQ(Log.LineCount(), 0);
}

// The log keeps every line it was given, split at each line break; the view follows the last line
// only while it shows it; a selection made with the mouse or Select All is what Copy puts on the
// clipboard.
TEST(LogView, KeepsEveryLineAndCopiesASelection) {
  TLogView Log;
  Log.resize(400, 120);
  Log.show();
  Log.appendPlainText("first");
  Log.AppendText(
      "second\r\nthird\rfourth\nfifth \xE2\x80\xA9sixth Gr\xC3\xBC\xC3\x9F"
      "e");
  Log.AppendText("");
  Log.AppendText("seventh \xF0\x9F\x98\x80!");
  const QString All =
      QString::fromUtf8("first\nsecond\nthird\nfourth\nfifth \nsixth Grüße\n\nseventh \U0001F600!");
  EXPECT_EQ(Log.toPlainText(), All);
  EXPECT_EQ(Log.LineCount(), 8);
  EXPECT_EQ(Log.Line(5), QString::fromUtf8("sixth Grüße"));

  // What an accessibility client reads: the same text, by offsets, and the selection.
  QAccessibleInterface* Access = QAccessible::queryAccessibleInterface(&Log);
  ASSERT_NE(Access, nullptr);
  EXPECT_EQ(Access->role(), QAccessible::EditableText);
  EXPECT_TRUE(Access->state().readOnly);
  EXPECT_EQ(Access->text(QAccessible::Value), All);
  QAccessibleTextInterface* Text = Access->textInterface();
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(Text->characterCount(), All.size());
  for (const auto& [From, To] : std::vector<std::pair<int, int>>{
           {0, static_cast<int>(All.size())}, {3, 15}, {40, 48}, {50, 99}})
    EXPECT_EQ(Text->text(From, To), All.mid(From, To - From)) << From << ".." << To;
  Text->setSelection(0, 8, 22);
  EXPECT_EQ(Log.SelectedText(), All.mid(8, 14));
  int Start = 0, End = 0;
  Text->selection(0, &Start, &End);
  EXPECT_EQ(std::make_pair(Start, End), std::make_pair(8, 22));
  Text->setCursorPosition(5);
  EXPECT_EQ(Text->selectionCount(), 0);
  EXPECT_EQ(Text->cursorPosition(), 5);

  // Many lines: the view stays at the end; once scrolled up it stays where the user put it.
  for (int I = 0; I < 2000; ++I) Log.AppendText("line " + std::to_string(I));
  QCoreApplication::processEvents();
  QScrollBar* Vertical = Log.verticalScrollBar();
  EXPECT_GT(Vertical->maximum(), 1900);
  EXPECT_EQ(Vertical->value(), Vertical->maximum());
  Vertical->setValue(10);
  Log.AppendText("more");
  QCoreApplication::processEvents();
  EXPECT_EQ(Vertical->value(), 10);
  EXPECT_EQ(Log.LineCount(), 2009);

  // A drag from the third character of the top line in view to the second line's end.
  const int Height = Log.fontMetrics().lineSpacing();
  QWidget* Viewport = Log.viewport();
  auto Mouse = [&](QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons) {
    QMouseEvent Event(Type, At, Viewport->mapToGlobal(At), Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Event);
  };
  const QPoint From(4 + Log.fontMetrics().horizontalAdvance("li") + 1, 4 + Height / 2);
  const QPoint To(350, 4 + Height + Height / 2);
  Mouse(QEvent::MouseButtonPress, From, Qt::LeftButton);
  Mouse(QEvent::MouseMove, To, Qt::LeftButton);
  Mouse(QEvent::MouseButtonRelease, To, Qt::NoButton);
  EXPECT_EQ(Log.SelectedText().toStdString(), "ne 2\nline 3");  // lines 10 and 11 of the log
  auto Key = [&](Qt::Key Code) {
    QKeyEvent Event(QEvent::KeyPress, Code, Qt::ControlModifier);
    QApplication::sendEvent(&Log, &Event);
  };
  Key(Qt::Key_C);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ne 2\nline 3");
  Key(Qt::Key_A);
  EXPECT_EQ(Log.SelectedText(), Log.toPlainText());

  Log.clear();
  EXPECT_EQ(Log.LineCount(), 0);
  EXPECT_EQ(Log.toPlainText(), "");
  EXPECT_EQ(Log.SelectedText(), "");
}

// Counts the paint events of a widget.
class TPaintCounter : public QObject {
public:
  int Paints = 0;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(Watched, Event);
  }
};

TEST(PaintThrottle, HoldsRepaintsWithinTheIntervalAndReleasesThemWhenTurnedOff) {
  QWidget Window;
  Window.resize(200, 100);
  TPaintThrottle Throttle(&Window, 60 * 60 * 1000);
  TPaintCounter Counter;
  Window.installEventFilter(&Counter);
  Window.show();
  Throttle.SetActive(true);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  Window.update();  // by now one repaint has passed the throttle, whichever way the first one came
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  const int First = Counter.Paints;
  EXPECT_GE(First, 1);

  Window.update();
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First);

  Throttle.SetActive(false);
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First + 1);
  Window.update();
  for (int I = 0; I < 5; ++I) QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Paints, First + 2);
}

}  // namespace
