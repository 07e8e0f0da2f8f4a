/*
 * Keeps each control as plain state in maps keyed by control id, so an id never set reads as
 * unchecked or as an empty list with no selection. The list calls reach their entry through
 * operator[], which creates an empty list on first touch. Open, Click and Close call the handler's
 * OnInit, OnCommand and OnDestroy on this object. RunChild logs each child's template id and
 * answers it from the answers table.
 */
#include "Support/FakeDialog.h"

void cFakeDialog::ListReset(int id)
{
    lists[id] = tList();
}

void cFakeDialog::ListAdd(int id, const char* text)
{
    lists[id].items.push_back(text ? text : "");
}

void cFakeDialog::ListSelect(int id, int index)
{
    tList& l = lists[id];
    // An index outside the current items clears the selection to -1 instead of keeping the old
    // one. For example, with 2 items, ListSelect(id, 2) leaves -1.
    l.selected = index >= 0 && index < static_cast<int>(l.items.size()) ? index : -1;
}

int cFakeDialog::ListSelection(int id)
{
    return lists[id].selected;
}

int cFakeDialog::ListCount(int id)
{
    return static_cast<int>(lists[id].items.size());
}

std::string cFakeDialog::ListItem(int id, int index)
{
    const tList& l = lists[id];
    // An out-of-range index gives an empty string rather than failing.
    return index >= 0 && index < static_cast<int>(l.items.size()) ? l.items[index] : "";
}

void cFakeDialog::End(int r)
{
    ended = true;
    result = r;
}

int cFakeDialog::RunChild(const tDlgTemplate& child)
{
    children.push_back(child.id);
    auto it = answers.find(child.id);
    return it != answers.end() ? it->second : DLG_CANCEL;
}

void cFakeDialog::MessageBox(const char* text, const char* caption)
{
    messages.push_back(text ? text : "");
}

void cFakeDialog::Open(cDlgHandler& handler)
{
    handler.OnInit(*this);
}

void cFakeDialog::Click(cDlgHandler& handler, int id)
{
    // count does not create an entry, so only ids already made check boxes through SetCheck or the
    // checks map toggle; any other click goes to the handler unchanged.
    if (checks.count(id))
        checks[id] = !checks[id];
    handler.OnCommand(*this, id);
}

void cFakeDialog::Close(cDlgHandler& handler)
{
    handler.OnDestroy(*this);
}
