#pragma once

#include <QString>
#include <QWidget>

class QColor;
class QMenu;
class QPushButton;
class TEmotionFileManager;
class TEmotionGrid;
class TGlobalConfig;
class TPlayerForm;
class TSoundEffect;
class TUrlHandler;
struct TEmotionEntry;

// What the sound library panel asks of the window around it.
class ISoundLibraryHost
{
public:
    virtual ~ISoundLibraryHost() = default;
    virtual bool SkypeAttached() const = 0;
    virtual int ActiveCallCount() const = 0;
    virtual bool IsWindowInFront() = 0;
    virtual void ShowTrayError(const QString& text, int units) = 0;
    // Sends a sound into the call; flag 1 for a library entry.
    virtual void SendSound(const QString& file, int flag) = 0;
};

// The single services the sound library panel uses; null for those a test
// leaves out.
struct TSoundLibraryParts
{
    TGlobalConfig* Settings = nullptr;
    TEmotionFileManager* Library = nullptr;
    TSoundEffect* SoundEffect = nullptr;
    TUrlHandler* Links = nullptr;
};

// The sound library on the Changer page: the grid of entries with its menu
// (send, stop sending, preview, stop preview, edit, delete), the add button
// and the link to more sounds. A double click on an entry sends it into the
// call; a preview plays on the program's hidden player.
class TEmotionLibraryPanel : public QWidget
{
    Q_OBJECT
public:
    // Names of the grid menu's entries.
    static constexpr const char* kSend = "sEMOTION_SEND";
    static constexpr const char* kStopSend = "sEMOTION_STOPSEND";
    static constexpr const char* kPreview = "sEMOTION_PREV";
    static constexpr const char* kStopPreview = "sEMOTION_STOPPREV";
    static constexpr const char* kEdit = "sEMOTION_EDIT";
    static constexpr const char* kDelete = "sEMOTION_DELETE";
    // Where the sound download page lies on the vendor's web server.
    static constexpr const char* kDownloadPagePath = "quorvix/emotions.html";

    TEmotionLibraryPanel(ISoundLibraryHost& host, const TSoundLibraryParts& parts, QWidget* parent = nullptr);
    // The program's hidden player, for the previews; none until it is set.
    void SetPlayer(TPlayerForm* previewPlayer) { player = previewPlayer; }

    TEmotionGrid* Grid() const { return grid; }
    QPushButton* BtnAddEmotion() const { return btnAddEmotion; }
    QPushButton* BtnAddOnlineEmotion() const { return btnAddOnlineEmotion; }
    QMenu* SoundMenu() const { return soundMenu; }

    // Hub message 1129: 0 loading, 1 ready with the count.
    void OnLibraryChanged(int code, int count);
    void ApplyTexts();
    void ApplyColors(const QColor& colour);

    // The selection: the entry last pointed at or clicked.
    QString SelectedPath() const { return selectedPath; }
    QString SelectedName() const { return selectedName; }
    int SelectedIndex() const { return selectedIndex; }
    // Makes an entry the selection; false when the index holds no entry.
    bool Select(int index);
    void SetSelectedPath(const QString& path) { selectedPath = path; }

    // Skype attached and a call in progress; else says what is missing.
    bool CanUseSounds();
    // Builds the menu with its states as opening it would.
    void PrepareMenu();
    // Runs a menu entry by its name, as a click on it would (when enabled).
    bool RunMenuEntry(const QString& name);

    void btnAddEmotionClick();
    void BtnAddOnlineEmotionClick();
    void SendSelected();
    void StopSending();
    void PreviewSelected();
    void StopPreview();
    void EditSelected();
    void DeleteSelected();

    // The display name of an entry: its description in the current language,
    // trimmed, else the other one.
    QString DisplayName(int index) const;

private:
    void GridHover(int index);
    void GridMenu(int index, const QPoint& where);
    void GridDoubleClick(int index);
    void MenuClick(QAction* action);
    bool SoundBusy() const;
    bool SoundPlaying() const;
    const TEmotionEntry* EntryAt(int index) const;
    // The settings ask for the other language's descriptions first.
    bool AltLanguage() const;

    ISoundLibraryHost& host;
    TSoundLibraryParts parts;
    TPlayerForm* player = nullptr;
    TEmotionGrid* grid = nullptr;
    QPushButton* btnAddEmotion = nullptr;
    QPushButton* btnAddOnlineEmotion = nullptr;
    QMenu* soundMenu = nullptr;
    QString selectedPath;
    QString selectedName;
    int selectedIndex = -1;
};
