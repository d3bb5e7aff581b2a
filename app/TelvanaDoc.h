// The document: the channel list of the current receiver. It has no data of its own; the list
// lives in the channel tree and is read from and written to the list file through it.
// GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Types.h"
#include "seams/MainFrameApi.h"

class CProgramServices;
class QWidget;

class CTelvanaDoc final : public ITelvanaDoc {
 public:
  // What the user answers to the save question.
  enum class Answer { Save, Discard, Cancel };
  // Asks whether to save the list; the default asks with a message box.
  using SaveQuestion = std::function<Answer()>;

  // Registers itself in the services object; the destructor clears the pointer.
  explicit CTelvanaDoc(CProgramServices& services);
  ~CTelvanaDoc();
  CTelvanaDoc(const CTelvanaDoc&) = delete;
  CTelvanaDoc& operator=(const CTelvanaDoc&) = delete;

  void SetSaveQuestion(SaveQuestion question) { m_question = std::move(question); }
  void SetModifiedFlag(BOOL modified) { m_bModified = modified; }
  BOOL IsModified() const { return m_bModified; }

  // Reads the list file into the tree (IBDATreeView::LoadListFile). FALSE without a tree or
  // when the file could not be read whole.
  BOOL OnOpenDocument(const std::string& path);
  // Writes the list through the tree, while the program closes without what the next start
  // finds again. FALSE without a tree or when the write failed.
  BOOL Serialize(const std::string& path);

  // The close's question, asked before anything is torn down: with SaveListAllways 0 the user
  // is asked; otherwise the answer is Save without asking.
  Answer QuerySave();
  // Carries the answer out. Save writes the list file; an existing file that is writable
  // first gets a ".bak" copy unless it is a damaged list kept aside (the backup stays), and a
  // failed write keeps the old list (FALSE, traced). A read-only list file is left alone. TRUE
  // unless a write failed.
  BOOL SaveAsAnswered(Answer answer);
  // Both in one, as the framework asks before the document closes; FALSE when cancelled or
  // the write failed.
  BOOL SaveModified() override;

 private:
  BOOL SaveListFile(const std::string& path);

  CProgramServices& m_services;
  BOOL m_bModified = FALSE;
  SaveQuestion m_question;
};
