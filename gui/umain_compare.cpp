// The result list's "Compare with clipboard": a hash token copied from elsewhere (a download
// page, a mail) is looked up among the rows' hashes, and the rows that carry it are selected.
#include "umain.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include "checksumfile.h"
#include "umain_text.h"

using namespace umain_text;

void TfrmMain::BuildCompareAction() {
  actCompare = new QAction(QStringLiteral("Compare with clip&board"), lvResults);
  actCompare->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
  actCompare->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  lvResults->addAction(actCompare);
  connect(actCompare, &QAction::triggered, this, &TfrmMain::actCompareExecute);
  auto EnableWithRows = [this] { actCompare->setEnabled(Results->rowCount() > 0); };
  connect(Results, &QAbstractItemModel::rowsInserted, this, EnableWithRows);
  connect(Results, &QAbstractItemModel::modelReset, this, EnableWithRows);
  EnableWithRows();
}

void TfrmMain::actCompareExecute() {
  // Only a hash token is looked for: a result word ("ERROR") or any other text matches no row.
  std::string Token = Trim(Utf8Of(QGuiApplication::clipboard()->text()));
  for (char& C : Token) C = UpCase(C);
  THashAlgo Algo;
  bool IsSize = false;
  std::vector<int> Matches;
  // A row's hash is its file's own only where the file was hashed to it: a calculated file, or a
  // verified one found good. A bad or missing row shows the hash its record expected, which the
  // file does not have.
  if (DetectHashAlgo(Token, Algo, IsSize))
    for (int Row = 0; Row < Results->rowCount(); ++Row) {
      const THashState State = Results->State(Row);
      if ((State == hsOK || State == hsGood) && SameText(Results->Row(Row).Hash, Token))
        Matches.push_back(Row);
    }
  if (Matches.empty()) {
    SetStatusText(QStringLiteral("no row matches the hash on the clipboard"));
    return;
  }
  // Every row with the token is selected (the same file may be listed twice); the first is made
  // current and scrolled into view, and named.
  QItemSelection Selection;
  for (int Row : Matches)
    Selection.select(Results->index(Row, 0), Results->index(Row, Results->columnCount() - 1));
  const QModelIndex First = Results->index(Matches.front(), 1);
  lvResults->selectionModel()->setCurrentIndex(First, QItemSelectionModel::NoUpdate);
  lvResults->selectionModel()->select(Selection, QItemSelectionModel::ClearAndSelect);
  lvResults->scrollTo(First);
  SetStatusText(QStringLiteral("matches ") + QtText(Results->Row(Matches.front()).File));
}
