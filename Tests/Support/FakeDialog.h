// A dialog without a window: controls are plain state, child dialogs are answered from a
// table, and what the handler showed is recorded. Clicks go to the handler as the real
// dialog sends them.
#pragma once
#include "Platform/Dialog.h"

#include <map>
#include <string>
#include <vector>

class cFakeDialog : public cDialog {
public:
    void SetCheck(int id, int checked) override { checks[id] = checked != 0; }
    int GetCheck(int id) override { return checks[id] ? 1 : 0; }
    void ListReset(int id) override;
    void ListAdd(int id, const char* text) override;
    void ListSelect(int id, int index) override;
    int ListSelection(int id) override;
    int ListCount(int id) override;
    std::string ListItem(int id, int index) override;
    void End(int r) override;
    int RunChild(const tDlgTemplate& child) override;
    void MessageBox(const char* text, const char* caption) override;

    // Runs the handler's start as DlgRunModal does.
    void Open(cDlgHandler& handler);
    // A user's click: a check box toggles first.
    void Click(cDlgHandler& handler, int id);
    void Close(cDlgHandler& handler);

    std::map<int, bool> checks;
    struct tList {
        std::vector<std::string> items;
        int selected = -1;
    };
    std::map<int, tList> lists;
    // Template id -> the button that answers it; unlisted children answer Cancel.
    std::map<int, int> answers;
    std::vector<int> children;        // template ids, in the order shown
    std::vector<std::string> messages;
    bool ended = false;
    int result = 0;
};
