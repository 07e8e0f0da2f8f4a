// Modal dialogs made from templates: push buttons, check boxes, a drop-down list, group
// boxes, texts and an icon, placed in dialog units (a quarter of the font's average
// character width across, an eighth of its height down, so a layout follows the font),
// and message boxes with one OK button.
//
// A dialog's behaviour lives in a handler that sees the dialog only through cDialog, so
// it runs as well against a fake as against the real window.
#pragma once
#include <string>

enum eDlgItemKind {
    DLGI_BUTTON,
    DLGI_DEFBUTTON, // the button that Enter presses
    DLGI_CHECKBOX,  // automatic: a click toggles it, then the handler hears of it
    DLGI_DROPLIST,  // a drop-down list the user picks from but cannot type into
    DLGI_GROUPBOX,
    DLGI_TEXT,
    DLGI_ICON,      // text: the icon's name in the desktop's icon theme
};

// Command ids with a meaning of their own: OK accepts, Cancel refuses (closing the window
// and Escape send Cancel too).
enum { DLG_OK = 1, DLG_CANCEL = 2 };

// What the show hook receives for a message box, which has no template.
enum { DLG_MESSAGEBOX = 0 };

struct tDlgItem {
    int kind;         // eDlgItemKind
    int id;           // command or control id; 0 for items nobody addresses
    const char* text; // '&' marks the mnemonic, "&&" is a plain '&'
    int x, y;         // dialog units from the client area's top-left corner
    int cx, cy;       // dialog units; 0 takes the item's natural size
};

struct tDlgTemplate {
    int id; // the template's number, told to the show hook
    const char* caption;
    const char* icon; // the window's icon name, or null
    int cx, cy;       // client size in dialog units
    const tDlgItem* items;
    int itemCount;
};

// An open dialog's controls as its handler uses them. Ids that name no control of the
// right kind are ignored (reads give 0, -1 or "").
class cDialog {
public:
    virtual ~cDialog() {}

    virtual void SetCheck(int id, int checked) = 0;
    virtual int GetCheck(int id) = 0;

    virtual void ListReset(int id) = 0;
    virtual void ListAdd(int id, const char* text) = 0;
    // -1 clears the selection.
    virtual void ListSelect(int id, int index) = 0;
    virtual int ListSelection(int id) = 0;
    virtual int ListCount(int id) = 0;
    virtual std::string ListItem(int id, int index) = 0;
    // The selected entry's text, "" when nothing is selected.
    std::string ListText(int id) { return ListItem(id, ListSelection(id)); }

    // Closes the dialog once the handler returns; DlgRunModal gives the result.
    virtual void End(int result) = 0;

    // A modal dialog over this one, without a handler of its own: any button ends it
    // with the button's id (closing it, Cancel). The id is the result.
    virtual int RunChild(const tDlgTemplate& child) = 0;
    // A modal message box over this one with a warning icon and an OK button.
    virtual void MessageBox(const char* text, const char* caption) = 0;
};

class cDlgHandler {
public:
    virtual ~cDlgHandler() {}
    // Before the dialog shows.
    virtual void OnInit(cDialog& dlg) {}
    // The user pressed a button or clicked a check box (which has already toggled).
    // Programmatic changes send nothing.
    virtual void OnCommand(cDialog& dlg, int id)
    {
        if (id == DLG_OK || id == DLG_CANCEL)
            dlg.End(id);
    }
    // After the dialog has ended, while its controls still exist.
    virtual void OnDestroy(cDialog& dlg) {}
};

// Brings up the toolkit once; 0 when there is no display to talk to. Numbers in text
// keep the "C" locale afterwards.
int DlgInit();

// Shows a dialog and runs its events until the handler ends it; the result is End's.
// An exception thrown by the handler ends the dialog (OnDestroy still runs) and leaves
// here.
int DlgRunModal(const tDlgTemplate& tmpl, cDlgHandler& handler);

// Automation, for tests: the hook runs once for every dialog and message box after it
// has first been drawn, with its template id (DLG_MESSAGEBOX for a message box).
typedef void (*tDlgShowHook)(cDialog& dlg, int templateId, void* user);
void DlgSetShowHook(tDlgShowHook hook, void* user);
// Presses a button or clicks a check box of a real dialog as the user would, once the
// running event loop is idle. 0 when the dialog has no such control.
int DlgPostClick(cDialog& dlg, int id);
// Saves what the dialog's window shows as a PNG file. 0 on failure.
int DlgCapture(cDialog& dlg, const char* path);
