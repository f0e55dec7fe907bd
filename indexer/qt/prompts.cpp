/*
 * Wraps the Qt message boxes and file dialogs through which the indexer asks and tells the user,
 * each box titled with the program's name. DefaultPrompts() hands out one function-local static
 * instance, built on first use and shared by every caller.
 */
#include "indexer/qt/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "common/qt/help_about.h"

namespace vexa {
namespace {

// Boxes are titled with the program's name, as the search program's are.
QString BoxTitle() { return ProgramName(); }

}  // namespace

bool Prompts::Confirm(QWidget* parent, const QString& text) {
  // No is the default button, so pressing Enter or closing the box counts as a refusal; only an
  // explicit Yes returns true.
  return QMessageBox::question(parent, BoxTitle(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void Prompts::Inform(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, BoxTitle(), text);
}

void Prompts::Error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, BoxTitle(), text);
}

QString Prompts::ChooseFolder(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("Choose a folder to index"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::ReadOnly);  // no button to create folders
  dialog.setDirectory(QDir::homePath());
  // A cancelled dialog gives an empty string, and value(0) also gives an empty string if nothing
  // was selected, so callers test isEmpty().
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString Prompts::ChooseIndexFile(QWidget* parent, const QString& proposed) {
  QFileDialog dialog(parent, QStringLiteral("Index File"));
  // A proposed name, when given, is preselected; the default suffix turns a typed name without
  // extension into one ending in .db.
  dialog.setFileMode(QFileDialog::AnyFile);  // a new index file does not exist yet
  dialog.setNameFilter(QStringLiteral("Index Files (*.db)"));
  dialog.setDefaultSuffix(QStringLiteral("db"));
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

Prompts& DefaultPrompts() {
  static Prompts prompts;
  return prompts;
}

}  // namespace vexa
