/*
 * Lets the user search the stored pages for a text and open a hit in the browser view. Create has
 * to run first, since the other handlers use the controls it makes, and SetContext supplies the
 * store, page folder and browser. A search turns the store's fixed-width hit strings into list
 * rows. Opening a row reads the positions back out of its visible text and the key from its item
 * data, hands both to the store and then navigates to the page's file.
 */
#include "teletext/VTSearchDlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "foundation/LangMaster.h"
#include "platform/browser/BrowserView.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/pages/PageControls.h"
#include "si/SiText.h"
#include "teletext/VTStoreAndProcess.h"

namespace {

// Digits of a fixed-position field; -1 when they are no number.
long Field(const std::string& text, size_t at, size_t length, int base) {
  if (at + length > text.size()) return -1;
  const std::string digits = text.substr(at, length);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, base);
  // strtol stops at the first character that is no digit of the base, so the end is reached only
  // when the whole field was a number: "1x" gives -1, not 1.
  return end && *end == '\0' ? value : -1;
}

void ShowMessageBox(const std::string& text, const std::string& title, bool error) {
  QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information,
                  QString::fromStdString(title), QString::fromStdString(text));
  box.exec();
}

}  // namespace

CVTSearchDlg::CVTSearchDlg(QWidget* parent)
    : QDialog(parent), m_controls(this), m_messageBox(ShowMessageBox) {}

BOOL CVTSearchDlg::Create() {
  setWindowTitle("Fulltext-Search");
  m_pText = new QLineEdit(this);
  m_pCase = new QCheckBox("Case-Sensitive", this);
  auto* search = new QPushButton("&Search", this);
  auto* close = new QPushButton("&Close", this);
  auto* results = new QGroupBox("Results", this);
  m_pList = new QListWidget(results);
  // Rows have to stay in the order OnSearch adds them, which is already sorted.
  m_pList->setSortingEnabled(false);
  auto* resultLayout = new QVBoxLayout(results);
  resultLayout->addWidget(m_pList);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(search);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pText);
  layout->addWidget(m_pCase);
  layout->addLayout(buttons);
  layout->addWidget(results, 1);

  search->setDefault(true);
  connect(m_pText, &QLineEdit::returnPressed, this, [this] { OnSearch(); });
  connect(search, &QPushButton::clicked, this, [this] { OnSearch(); });
  connect(close, &QPushButton::clicked, this, [this] { accept(); });
  connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnOpenHit(); });

  m_controls.Add(IDC_VTSEARCH_LIST, m_pList);
  m_controls.Add(IDC_VTSEARCH_TEXT, m_pText);
  m_controls.Add(IDC_VTSEARCH_CASE, m_pCase);
  m_controls.Add(IDC_VTSEARCH_START, search);
  m_controls.Add(IDC_VTSEARCH_GROUP, results);
  m_controls.Add(IDOK, close);
  SetToolTipColor(this);
  // The controls must all be registered by now, because the dialog is localized through
  // m_controls.
  glbLangMaster.LocalizeDialog("DLG_IDD_VTSEARCHDLG", &m_controls, &m_toolTips);
  hide();
  return TRUE;
}

// The pointers are kept, not owned. Without a store a search lists nothing and a hit cannot be
// opened; without a browser opening a hit only records it in the store.
void CVTSearchDlg::SetContext(CVTStoreAndProcess* store, const std::string& folder,
                              platform::BrowserView* browser, const std::string& station) {
  m_pStore = store;
  m_strFolder = folder;
  m_pBrowser = browser;
  m_strStation = station;
}

void CVTSearchDlg::ReadControls() {
  m_strSearchText = m_pText->text().toStdString();
  m_bCaseSensitive = m_pCase->isChecked() ? TRUE : FALSE;
}

void CVTSearchDlg::OnSearch() {
  // Emptied first, so that a search without text or store also clears the list below.
  m_hits.clear();
  ReadControls();
  if (m_strSearchText.empty()) {
    m_messageBox("Please enter a string to search for.", "Error", true);
  } else if (m_pStore) {
    m_pStore->SearchAll(m_strSearchText, m_hits, m_bCaseSensitive);
    if (m_hits.empty()) m_messageBox("No occurences found.", "Attention", false);
  }
  m_pList->clear();
  // Plain string order is page order, because the fields are zero-padded and the key comes first,
  // followed by the start row and column.
  std::sort(m_hits.begin(), m_hits.end());
  for (const std::string& hit : m_hits) {
    // "%08x:%02d:%02d:%02d:%02d": key, start row and column, end row and column.
    const long key = Field(hit, 0, 8, 16);
    const long startRow = Field(hit, 9, 2, 10), startColumn = Field(hit, 12, 2, 10);
    const long endRow = Field(hit, 15, 2, 10), endColumn = Field(hit, 18, 2, 10);
    std::string line;
    // OnOpenHit reads this text by position, so its layout must not change. Hit
    // "01000000:05:12:05:17" becomes "100 / 00 Pos.: (12,05) - (17,05)", columns now before rows,
    // with the numbers at offsets 16, 19, 26 and 29.
    si::AppendFormat(line, "%03x / %02x Pos.: (%02ld,%02ld) - (%02ld,%02ld)",
                     unsigned(PageNumberOf(TeletextPageKey(key))),
                     unsigned(SubCodeOf(TeletextPageKey(key))), startColumn, startRow, endColumn,
                     endRow);
    auto* item = new QListWidgetItem(QString::fromStdString(line), m_pList);
    item->setData(Qt::UserRole, uint(key));
  }
}

void CVTSearchDlg::OnOpenHit() {
  QListWidgetItem* item = m_pList->currentItem();
  if (!item || !m_pStore) return;
  const std::string line = item->text().toStdString();
  CVTStoreAndProcess::HitRange range;
  range.startColumn = short(Field(line, 16, 2, 10));
  range.startRow = short(Field(line, 19, 2, 10));
  range.endColumn = short(Field(line, 26, 2, 10));
  range.endRow = short(Field(line, 29, 2, 10));
  const TeletextPageKey key = m_pStore->ResolveKey(item->data(Qt::UserRole).toUInt());
  // Recorded before navigating, under the same resolved key that names the file, so that the range
  // is in place when the page loads.
  m_pStore->SetHit(key, range);
  if (m_pBrowser)
    m_pBrowser->Navigate(CVTStoreAndProcess::PageFilePath(key, m_strFolder), 0, "", "", "");
}

// Only hides the dialog, so the search text and results are still there when it is shown again.
void CVTSearchDlg::accept() { hide(); }

void CVTSearchDlg::reject() { hide(); }
