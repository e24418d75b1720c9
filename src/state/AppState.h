#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <array>
#include <functional>
#include <optional>

#include "core/CancelToken.h"
#include "core/Jobs.h"
#include "sources/ScreenGrab.h"
#include "sources/SelectionGrabber.h"
#include "summarize/Brevio.h"
#include "summarize/NoteCache.h"

class LlamaEngine;
class ModelManager;
namespace Platform {
class Desktop;
}

// The one observable state object. Every published field is read and written
// on the main thread only; background jobs post single writes back to it,
// each checked against its request's token.
class AppState : public QObject {
  Q_OBJECT
  Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
  Q_PROPERTY(QString sourceText READ sourceText WRITE setSourceText NOTIFY sourceTextChanged)
  Q_PROPERTY(QString sourceLabel READ sourceLabel WRITE setSourceLabel NOTIFY sourceLabelChanged)
  Q_PROPERTY(Brevio::SummaryMode mode READ mode WRITE setMode NOTIFY modeChanged)
  Q_PROPERTY(double length READ length WRITE setLength NOTIFY lengthChanged)
  Q_PROPERTY(QString output READ output NOTIFY outputChanged)
  Q_PROPERTY(bool isWorking READ isWorking NOTIFY isWorkingChanged)
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // For a long text sampled in parts: how much of it the summary covers
  // ("The summary covers 10 sampled parts of 25."); empty otherwise.
  Q_PROPERTY(QString coverage READ coverage NOTIFY coverageChanged)
  // Empty when there is none.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
  // A quiet word where the summary would be ("Stopped."); empty when there is none.
  Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
  // The summary was stopped before its end: it is marked so wherever it goes.
  Q_PROPERTY(bool outputShortened READ outputShortened NOTIFY outputShortenedChanged)
  Q_PROPERTY(QString shortenedMarkText READ shortenedMark CONSTANT)
  // The daily note the summary was last added to (its path; empty before that), and
  // whether the confirmation shown now is about it (it offers "Open").
  Q_PROPERTY(QString notePath READ notePath NOTIFY noteChanged)
  Q_PROPERTY(bool toastNamesNote READ toastNamesNote NOTIFY toastChanged)
  Q_PROPERTY(QString urlString READ urlString WRITE setUrlString NOTIFY urlStringChanged)
  // For an address fetched without a scheme typed, which one was used ("No scheme was
  // typed: Brevio used http://."); empty otherwise, and again once the address is edited.
  Q_PROPERTY(QString schemeNote READ schemeNote NOTIFY schemeNoteChanged)
  // Empty when there is none.
  Q_PROPERTY(QString toast READ toast NOTIFY toastChanged)
  Q_PROPERTY(Brevio::SummaryLength lengthValue READ lengthValue NOTIFY lengthChanged)
  Q_PROPERTY(int wordCount READ wordCount NOTIFY sourceTextChanged)
  // The global hot key as the shell's registration found it, and its words ("Ctrl+Alt+S").
  Q_PROPERTY(HotKeyStatus hotKeyStatus READ hotKeyStatus NOTIFY hotKeyChanged)
  Q_PROPERTY(QString hotKeyText READ hotKeyText NOTIFY hotKeyChanged)
  // Where the desktop owns global keys but lets us add the hot key: whether to
  // offer it, whether ours is in place, and the configuration line that keeps a
  // binding made in this session (empty otherwise).
  Q_PROPERTY(bool canBindHotkey READ canBindHotkey NOTIFY hotkeyBindingChanged)
  Q_PROPERTY(bool hotkeyBound READ hotkeyBound NOTIFY hotkeyBindingChanged)
  Q_PROPERTY(QString lastingHotkeyBinding READ lastingHotkeyBinding NOTIFY hotkeyBindingChanged)
  // The offer's words for the user.
  Q_PROPERTY(QString hotkeyOfferText READ hotkeyOfferText NOTIFY hotkeyBindingChanged)
  // Whether the shortcut in place is one Brevio added, which the offer can remove.
  Q_PROPERTY(bool hotkeyRemovable READ hotkeyRemovable NOTIFY hotkeyBindingChanged)
  // Where Brevio takes the key itself (X11): the user may record another combination.
  Q_PROPERTY(bool canRecordHotkey READ canRecordHotkey CONSTANT)
  // Where the model runs, for the "On-device" badge: the device once a load has chosen it.
  Q_PROPERTY(QString deviceText READ deviceText NOTIFY deviceChanged)

 public:
  enum class Tab { clipboard, document, web, capture };
  Q_ENUM(Tab)
  // The values of Platform::GlobalKey::Status, in its order.
  enum class HotKeyStatus { registered, inUse, desktopOwned, unavailable, declined };
  Q_ENUM(HotKeyStatus)
  // "Clipboard", "Document", "Web", "Capture".
  static QString tabName(Tab tab);

  // Summaries and source reads run as `jobs`; the objects all outlive this one.
  AppState(Platform::Desktop& desktop, ModelManager& models, LlamaEngine& engine, Jobs& jobs,
           QObject* parent = nullptr);
  // Cancels a running request; its job ends with the job owner.
  ~AppState() override;

  Platform::Desktop& desktop() const { return desktop_; }
  ModelManager& models() const { return models_; }
  SelectionGrabber& selectionGrabber() { return grabber_; }

  Tab tab() const { return tab_; }
  QString sourceText() const { return sourceText_; }
  QString sourceLabel() const { return sourceLabel_; }
  Brevio::SummaryMode mode() const { return mode_; }
  double length() const { return length_; }
  QString output() const { return output_; }
  bool isWorking() const { return isWorking_; }
  QString status() const { return status_; }
  QString coverage() const { return coverage_; }
  // The section notes kept for the current source text.
  NoteCache& notes() { return *notes_; }
  QString errorMessage() const { return errorMessage_; }
  QString notice() const { return notice_; }
  bool outputShortened() const { return outputShortened_; }
  QString notePath() const { return notePath_; }
  bool toastNamesNote() const { return !toast_.isEmpty() && toastNamesNote_; }
  // What marks a shortened summary in the window, on Copy and in the daily note.
  static QString shortenedMark();
  // The summary as Copy gives it (with the mark when shortened), in Markdown or plain.
  QString outputForCopy(bool markdown) const;
  bool hasError() const { return !errorMessage_.isNull(); }
  QString urlString() const { return urlString_; }
  QString schemeNote() const { return schemeNote_; }
  void setSchemeNote(const QString& value);
  static QString schemeNoteFor(const QString& scheme);
  QString toast() const { return toast_; }
  CancelTokenPtr token() const { return token_; }
  HotKeyStatus hotKeyStatus() const { return hotKeyStatus_; }
  QString hotKeyText() const { return hotKeyText_; }
  QString device() const { return device_; }
  QString deviceText() const;

  void setTab(Tab value);
  void setSourceText(const QString& value);
  void setSourceLabel(const QString& value);
  void setMode(Brevio::SummaryMode value);
  void setLength(double value);
  void setUrlString(const QString& value);
  void setOutput(const QString& value);
  void setIsWorking(bool value);
  void setStatus(const QString& value);
  void setCoverage(const QString& value);
  // A null string means none.
  void setErrorMessage(const QString& value);
  void setToast(const QString& value);
  void setNotice(const QString& value);
  void setOutputShortened(bool value);
  // The shell, after each registration of the hot key.
  void setHotKey(HotKeyStatus status, const QString& text);
  // The engine, after each load: the device in its words ("the CPU (NAME)").
  void setDevice(const QString& value);

  Brevio::SummaryLength lengthValue() const;
  int wordCount() const;
  static Brevio::SummaryLength lengthValue(double slider);
  static int wordCount(const QString& text);

  // The summary actions. summarize() answers whether it started a request.
  Q_INVOKABLE bool summarize();
  Q_INVOKABLE void stop();
  // Background jobs not yet ended (superseded or stopped summaries end within a graph step).
  size_t runningJobs() { return jobs_.running(); }
  Q_INVOKABLE void setSource(const QString& text, const QString& label);
  Q_INVOKABLE void flash(const QString& message);
  // `namesNote`: the words are about the daily note just written (they offer "Open").
  void flash(const QString& message, bool namesNote);

  // Clipboard and daily note.
  Q_INVOKABLE void useClipboard();
  Q_INVOKABLE void copyMarkdown();
  Q_INVOKABLE void replaceClipboard();
  Q_INVOKABLE void appendToDailyNote();

  // Sources.
  Q_INVOKABLE void fetchURL();
  Q_INVOKABLE void loadFile(const QUrl& url);
  Q_INVOKABLE void capture(ScreenGrab::Kind kind);

  // Starts loading the model on the engine's thread when it is ready and not
  // loaded, so a request that follows (the hot key's, a source read's) waits
  // only for the rest. Returns at once.
  Q_INVOKABLE void prepareModel();

  // Adding and removing the hot key where the desktop lets us (a failure shows its message).
  bool canBindHotkey();
  bool hotkeyBound();
  QString lastingHotkeyBinding();
  QString hotkeyOfferText();
  Q_INVOKABLE void bindHotkey();
  Q_INVOKABLE void unbindHotkey();
  bool hotkeyRemovable();
  bool canRecordHotkey();
  // The combination the user pressed in the shortcut recorder (a Qt::Key and its
  // Qt::KeyboardModifiers): taken and kept when it is free, else refused with a message
  // that says so, the key in place staying as it was.
  Q_INVOKABLE void recordHotkey(int key, int modifiers);
  // The shell's part of recording: takes the combination as the hot key; an empty text
  // when it did, else the words for the user.
  using HotkeyRecorder = std::function<QString(quint32 keySym, quint32 modifiers)>;
  void setHotkeyRecorder(HotkeyRecorder recorder) { hotkeyRecorder_ = std::move(recorder); }

  // Tests replace the engine call; an empty function restores the engine's own.
  void setGenerate(Brevio::Generate generate) { generate_ = std::move(generate); }

  // Clear: source text, source label and output emptied, in that order.
  Q_INVOKABLE void clearSource();

  // Common to the source actions: clear the error, set working and a status.
  void beginSourceAction(const QString& statusText);
  // A source read for `tab` has ended with `text`: into that tab's source, and
  // summarized when the tab is still the one shown.
  void sourceRead(Tab tab, const QString& text, const QString& label);
  // A source action the user called off: no longer working, nothing said.
  void endSourceActionQuietly();
  // Common failure handling of the source actions.
  void failSourceAction(const QString& message);
  // The source actions' shared road: begin with the status, run `read` on a
  // background job, then on the main thread hand its text to setSource with
  // `label`, or show its failure. A state object gone by then gets nothing. Stop,
  // the next request and Quit cancel its token (a capture tool ends, a reader stops
  // at its next check), and its result is dropped.
  void readSource(const QString& statusText, const QString& label, std::function<QString(const CancelTokenPtr&)> read);
  // Ends a source read still running (its tool stops, its result is dropped).
  void cancelSourceRead();
  // What a reading thread tells the user beside its text (pages left out, recognition
  // data missing), shown briefly on the main thread by `self` if it is still there;
  // safe from any thread (`self` was made on the main thread).
  static void postNotice(const QPointer<AppState>& self, const QString& message);

 Q_SIGNALS:
  void tabChanged();
  void sourceTextChanged();
  void sourceLabelChanged();
  void modeChanged();
  void lengthChanged();
  void outputChanged();
  void isWorkingChanged();
  void statusChanged();
  void coverageChanged();
  void errorMessageChanged();
  void noticeChanged();
  void outputShortenedChanged();
  void noteChanged();
  void urlStringChanged();
  void schemeNoteChanged();
  void toastChanged();
  void hotKeyChanged();
  void hotkeyBindingChanged();
  void deviceChanged();

 private:
  Tab tab_ = Tab::clipboard;
  // The sources of the tabs not shown (the shown tab's are sourceText_ and sourceLabel_).
  struct TabSource {
    QString text, label;
  };
  std::array<TabSource, 4> tabSources_;
  QString sourceText_;
  QString sourceLabel_;
  Brevio::SummaryMode mode_ = Brevio::SummaryMode::bullets;
  double length_ = 1.0;
  QString output_;
  bool isWorking_ = false;
  QString status_;
  QString coverage_;
  QString errorMessage_;
  QString notice_;
  bool outputShortened_ = false;
  bool summaryRunning_ = false;  // a request's answer is still to come
  QString notePath_;
  bool toastNamesNote_ = false;
  // What was last added to the daily note, so a second press adds nothing.
  QByteArray lastNoteEntry_;
  QString urlString_;
  QString schemeNote_;
  QString toast_;
  HotKeyStatus hotKeyStatus_ = HotKeyStatus::registered;
  QString hotKeyText_ = QStringLiteral("Ctrl+Alt+S");
  QString device_;
  CancelTokenPtr token_;
  Platform::Desktop& desktop_;
  ModelManager& models_;
  LlamaEngine& engine_;
  Jobs& jobs_;
  SelectionGrabber grabber_;
  Brevio::Generate generate_;
  // Shared with the running request's worker, which may outlive a source change.
  std::shared_ptr<NoteCache> notes_ = std::make_shared<NoteCache>();
  CancelTokenPtr readToken_;
  bool hotkeyRunning_ = false;
  void changeHotkeyBinding(bool bind);
  std::optional<bool> canBindHotkey_, hotkeyBound_, hotkeyRemovable_;  // asked of the desktop once
  HotkeyRecorder hotkeyRecorder_;
  friend struct HotkeyFlow;
};
