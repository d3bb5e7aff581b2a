/*
 * Builds the about box entirely in its constructor: first the widgets, then the nested layouts,
 * last the control table and the language texts. Only the "Version" label and the OK button are
 * entered in the table, so the program name and the version number stay out of reach of the
 * localising call, which gets its controls from that table.
 */
#include "app/AboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "resources/pictures/Pictures.h"

namespace {
constexpr unsigned kLogoPicture = 200;
constexpr int kLogoSize = 64;
}  // namespace

const char* CAboutDlg::Version() { return LUMIVOX_VERSION; }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_controls(this) {
  m_pLogo = new QLabel(this);
  m_pLogo->setPixmap(LoadPicture(kLogoPicture).pixmap(kLogoSize, kLogoSize));
  m_pLogo->setFixedSize(kLogoSize, kLogoSize);
  // The program's own name (the settings' product name is the name of its data folders).
  m_pName = new QLabel("Telvana", this);
  QFont bold = m_pName->font();
  bold.setBold(true);
  // Scaled from the label's own font, so the name keeps its proportion to the other texts: 10
  // points become 14.
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  m_pName->setFont(bold);
  m_pVersionText = new QLabel("Version", this);
  m_pVersion = new QLabel(Version(), this);
  auto* ok = new QPushButton("OK", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CAboutDlg::accept);

  auto* version = new QHBoxLayout;
  version->addWidget(m_pVersionText);
  version->addWidget(m_pVersion);
  version->addStretch(1);
  auto* texts = new QVBoxLayout;
  texts->addWidget(m_pName);
  texts->addLayout(version);
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(m_pLogo, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  // The entries must be in the table before the localising call below, or that call cannot find
  // these controls.
  m_controls.Add(IDC_ABOUT_VERSION_TEXT, m_pVersionText);
  m_controls.Add(IDOK, ok);
  m_controls.SetCaption("Telvana");
  (void)glbLangMaster.LocalizeDialogEx("DLG_IDD_ABOUTBOX", &m_controls, nullptr, nullptr);
}
