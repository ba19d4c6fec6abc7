#include "host/windows/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "host/windows/code_pages.h"

namespace host {

namespace {

constexpr int kUtf8 = 0;
constexpr int kUtf8WithMark = -1;
// The format list's entry for a server, beside the file formats.
constexpr int kServer = -1;

}  // namespace

ExportDialog::ExportDialog(const QString& suggestedPath, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("exportDialog"));
  setWindowTitle(tr("Export"));
  auto* form = new QFormLayout(this);
  m_format = new QComboBox;
  m_format->setObjectName(QStringLiteral("exportFormat"));
  m_format->addItem(tr("CSV"), int(exporting::Format::Csv));
  m_format->addItem(tr("SQLite database"), int(exporting::Format::Sqlite));
  m_format->addItem(tr("XLSX workbook"), int(exporting::Format::Xlsx));
  m_format->addItem(tr("JSON lines"), int(exporting::Format::Json));
  m_format->addItem(tr("PostgreSQL server"), kServer);
  form->addRow(tr("&Format:"), m_format);
  auto* pathRow = new QHBoxLayout;
  m_path = new QLineEdit(suggestedPath);
  m_path->setObjectName(QStringLiteral("exportPath"));
  auto* browse = new QPushButton(tr("&Browse..."));
  pathRow->addWidget(m_path, 1);
  pathRow->addWidget(browse);
  // The letter marks the path's own key: a row of fields has no key of its own.
  auto* fileLabel = new QLabel(tr("F&ile:"));
  fileLabel->setBuddy(m_path);
  form->addRow(fileLabel, pathRow);
  m_browse = browse;
  m_server = new QLineEdit;
  m_server->setObjectName(QStringLiteral("exportServer"));
  m_server->setPlaceholderText(QStringLiteral("host=server dbname=apps user=me"));
  m_server->setToolTip(
      tr("A connection string or postgresql:// address. The password comes "
         "from the password file (~/.pgpass), never from here."));
  form->addRow(tr("Se&rver:"), m_server);
  m_schema = new QLineEdit(QFileInfo(suggestedPath).dir().dirName());
  m_schema->setObjectName(QStringLiteral("exportSchema"));
  form->addRow(tr("Sc&hema:"), m_schema);
  m_encoding = new QComboBox;
  m_encoding->setObjectName(QStringLiteral("exportEncoding"));
  m_encoding->addItem(tr("UTF-8"), kUtf8);
  m_encoding->addItem(tr("UTF-8 with byte-order mark"), kUtf8WithMark);
  for (const CodePage& page : codePages()) m_encoding->addItem(page.name, page.number);
  form->addRow(tr("&Encoding:"), m_encoding);
  m_delimiter = new QComboBox;
  m_delimiter->setObjectName(QStringLiteral("exportDelimiter"));
  m_delimiter->addItem(tr("Comma (,)"), QStringLiteral(","));
  m_delimiter->addItem(tr("Semicolon (;)"), QStringLiteral(";"));
  m_delimiter->addItem(tr("Tab"), QStringLiteral("\t"));
  m_delimiter->addItem(tr("Bar (|)"), QStringLiteral("|"));
  form->addRow(tr("&Delimiter:"), m_delimiter);
  m_quote = new QComboBox;
  m_quote->setObjectName(QStringLiteral("exportQuote"));
  m_quote->addItem(tr("Double quote (\")"), QStringLiteral("\""));
  m_quote->addItem(tr("Single quote (')"), QStringLiteral("'"));
  form->addRow(tr("&Quote:"), m_quote);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("&Export"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  connect(browse, &QPushButton::clicked, this, &ExportDialog::choosePath);
  connect(m_format, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChanged);
  formatChanged();
  // The keyboard starts in the first field, whether or not a window manager
  // hands it there.
  m_format->setFocus();
}

void ExportDialog::formatChanged() {
  const bool server = toServer();
  const bool csv = !server && format() == exporting::Format::Csv;
  for (QWidget* w : {static_cast<QWidget*>(m_encoding), static_cast<QWidget*>(m_delimiter),
                     static_cast<QWidget*>(m_quote)})
    w->setEnabled(csv);
  m_path->setEnabled(!server);
  m_browse->setEnabled(!server);
  m_server->setEnabled(server);
  m_schema->setEnabled(server);
  if (server) return;
  const QFileInfo current(m_path->text());
  if (!current.fileName().isEmpty())
    m_path->setText(
        current.dir().filePath(current.completeBaseName() + exporting::extensionOf(format())));
}

void ExportDialog::choosePath() {
  const QString chosen = QFileDialog::getSaveFileName(this, tr("Export to"), m_path->text());
  if (!chosen.isEmpty()) m_path->setText(chosen);
}

bool ExportDialog::toServer() const { return m_format->currentData().toInt() == kServer; }

QString ExportDialog::conninfo() const { return m_server->text().trimmed(); }

QString ExportDialog::schema() const { return m_schema->text().trimmed(); }

exporting::Format ExportDialog::format() const {
  return exporting::Format(m_format->currentData().toInt());
}

exporting::CsvOptions ExportDialog::csvOptions() const {
  exporting::CsvOptions options;
  const int encoding = m_encoding->currentData().toInt();
  options.byteOrderMark = encoding == kUtf8WithMark;
  options.codePage = encoding > 0 ? encoding : 0;
  options.delimiter = m_delimiter->currentData().toString().front();
  options.quote = m_quote->currentData().toString().front();
  return options;
}

QString ExportDialog::path() const { return m_path->text().trimmed(); }

}  // namespace host
