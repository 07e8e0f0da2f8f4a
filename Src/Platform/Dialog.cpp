// Dialogs on GTK 3: each template becomes a fixed layout in a window of its own, run in
// a nested main loop so that a dialog opened from a handler is modal like its parent.
#include "Platform/Dialog.h"

#include <gtk/gtk.h>

#include <clocale>
#include <exception>
#include <map>

namespace {

// Called once per dialog after its first frame is drawn, with that dialog's template id and this
// user pointer.
tDlgShowHook s_showHook = nullptr;
void* s_showUser = nullptr;

// '&' marks a mnemonic here, '_' in GTK.
std::string Mnemonic(const char* text)
{
    // Turns '&' marks into GTK's '_': "Save &As" gives "Save _As", "R&&D" gives "R&D", and a
    // literal '_' is doubled so that GTK shows it rather than taking it as a mark.
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '&' && p[1] == '&') {
            out += '&';
            ++p;
        } else if (*p == '&') {
            out += '_';
        } else if (*p == '_') {
            out += "__";
        } else {
            out += *p;
        }
    }
    return out;
}

class cGtkDialog;

// Heap data for one widget's clicked signal, freed by FreeCommand when GLib drops the connection.
struct tCommand {
    cGtkDialog* dlg;
    int id;
};

// Implements cDialog for one window: items maps handler ids to widgets, Guard turns handler
// exceptions into a cancelled end, and Run keeps a nested main loop going until End quits it.
class cGtkDialog : public cDialog {
public:
    cGtkDialog(cDlgHandler& h, cGtkDialog* owner) : handler(h), parent(owner) {}
    ~cGtkDialog() override
    {
        // The window lives until the object goes; Run only hides it.
        if (window)
            gtk_widget_destroy(window);
    }
    cGtkDialog(const cGtkDialog&) = delete;
    cGtkDialog& operator=(const cGtkDialog&) = delete;

    void Build(const tDlgTemplate& tmpl);
    void BuildMessageBox(const char* text, const char* caption);
    int Run();

    void SetCheck(int id, int checked) override
    {
        if (GtkWidget* w = Item(id, GTK_TYPE_CHECK_BUTTON)) {
            // Setting the state emits clicked when the state changes; quiet keeps OnClicked from
            // passing that to the handler as a user click.
            ++quiet;
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked != 0);
            --quiet;
        }
    }
    int GetCheck(int id) override
    {
        GtkWidget* w = Item(id, GTK_TYPE_CHECK_BUTTON);
        // A missing id, or one naming another kind of widget, reads as unchecked.
        return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) ? 1 : 0;
    }
    void ListReset(int id) override
    {
        if (GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT))
            gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
    }
    void ListAdd(int id, const char* text) override
    {
        if (GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT))
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), text ? text : "");
    }
    void ListSelect(int id, int index) override
    {
        if (GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT))
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), index >= 0 && index < ListCount(id) ? index : -1);
    }
    int ListSelection(int id) override
    {
        GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT);
        return w ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
    }
    int ListCount(int id) override
    {
        GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT);
        return w ? gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(w)), nullptr) : 0;
    }
    std::string ListItem(int id, int index) override
    {
        GtkWidget* w = Item(id, GTK_TYPE_COMBO_BOX_TEXT);
        if (!w || index < 0)
            return "";
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(w));
        GtkTreeIter it;
        if (!gtk_tree_model_iter_nth_child(model, &it, nullptr, index))
            return "";
        gchar* text = nullptr;
        // Reads the model's text column; GTK returns a copy, which is freed after it is copied
        // into the string.
        gtk_tree_model_get(model, &it, gtk_combo_box_get_entry_text_column(GTK_COMBO_BOX(w)), &text, -1);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    }
    void End(int r) override
    {
        result = r;
        // ended lets Run skip its loop when End is called from OnInit, before any loop exists.
        ended = true;
        if (loop)
            g_main_loop_quit(loop);
    }
    int RunChild(const tDlgTemplate& child) override
    {
        cDlgHandler plain;
        // The child names this dialog as its parent, so Finish makes it transient for this window
        // and centres it there; its Run nests another main loop.
        cGtkDialog dlg(plain, this);
        dlg.Build(child);
        return dlg.Run();
    }
    void MessageBox(const char* text, const char* caption) override
    {
        cDlgHandler plain;
        cGtkDialog dlg(plain, this);
        dlg.BuildMessageBox(text, caption);
        dlg.Run();
    }

    // Runs a handler call; an exception ends the dialog and is thrown again by Run.
    template <class F>
    void Guard(F call)
    {
        try {
            call();
        } catch (...) {
            // Only the first exception is kept; a later one raised while ending is dropped.
            if (!error)
                error = std::current_exception();
            End(DLG_CANCEL);
        }
    }

    GtkWidget* Item(int id, GType type) const
    {
        auto it = items.find(id);
        // Null for an unknown id or for a widget not of the asked type, so a list call on a check
        // box does nothing.
        return it != items.end() && G_TYPE_CHECK_INSTANCE_TYPE(it->second, type) ? it->second : nullptr;
    }
    // Check buttons derive from GtkButton, so they count as clickable too.
    GtkWidget* Clickable(int id) const { return Item(id, GTK_TYPE_BUTTON); }
    GtkWidget* Window() const { return window; }

    // Ids addressed by the handler; buttons and check boxes send their id back.
    std::map<int, GtkWidget*> items;
    cDlgHandler& handler;
    int quiet = 0; // programmatic changes in progress: their signals are not the user's
    // Id of the pending idle source that calls the show hook, 0 when there is none.
    guint showSource = 0;

private:
    static gboolean OnFirstDraw(GtkWidget*, cairo_t*, gpointer data);
    void Finish();
    void Place(GtkWidget* fixed, const tDlgItem& item, double ux, double uy);

    cGtkDialog* parent;
    GtkWidget* window = nullptr;
    GMainLoop* loop = nullptr;
    int templateId = DLG_MESSAGEBOX;
    int result = DLG_CANCEL;
    bool ended = false;
    bool shown = false;
    std::exception_ptr error;
};

void OnClicked(GtkButton*, gpointer data)
{
    tCommand* c = static_cast<tCommand*>(data);
    if (c->dlg->quiet)
        return;
    c->dlg->Guard([c] { c->dlg->handler.OnCommand(*c->dlg, c->id); });
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    cGtkDialog* dlg = static_cast<cGtkDialog*>(data);
    dlg->Guard([dlg] { dlg->handler.OnCommand(*dlg, DLG_CANCEL); });
    return TRUE; // the handler decides whether the window goes
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    // Other keys go on to GTK's default handling.
    if (event->keyval != GDK_KEY_Escape)
        return FALSE;
    cGtkDialog* dlg = static_cast<cGtkDialog*>(data);
    dlg->Guard([dlg] { dlg->handler.OnCommand(*dlg, DLG_CANCEL); });
    return TRUE;
}

void FreeCommand(gpointer data, GClosure*)
{
    delete static_cast<tCommand*>(data);
}

struct tShowCall {
    cGtkDialog* dlg;
    int templateId;
};

gboolean CallShowHook(gpointer data)
{
    tShowCall* call = static_cast<tShowCall*>(data);
    // Cleared first: returning G_SOURCE_REMOVE ends this source, so Run must not remove it again.
    call->dlg->showSource = 0;
    if (s_showHook)
        call->dlg->Guard([call] { s_showHook(*call->dlg, call->templateId, s_showUser); });
    return G_SOURCE_REMOVE;
}

// Pixels per dialog unit, from the font the window's widgets use.
void DialogUnits(GtkWidget* widget, double* ux, double* uy)
{
    // The average of 52 letter widths over 4 gives the horizontal unit, and the line height over 8
    // the vertical one: 364 px wide and 13 px high give 1.75 and 1.625 pixels per unit. A zero
    // measurement falls back to 1.5 or 1.625.
    PangoLayout* layout =
        gtk_widget_create_pango_layout(widget, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int w = 0;
    int h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    *ux = w > 0 ? w / 52.0 / 4.0 : 1.5;
    *uy = h > 0 ? h / 8.0 : 1.625;
}

void cGtkDialog::Place(GtkWidget* fixed, const tDlgItem& item, double ux, double uy)
{
    GtkWidget* w = nullptr;
    bool sendsCommands = false;
    switch (item.kind) {
    case DLGI_BUTTON:
    case DLGI_DEFBUTTON:
        w = gtk_button_new_with_mnemonic(Mnemonic(item.text).c_str());
        sendsCommands = true;
        break;
    case DLGI_CHECKBOX:
        w = gtk_check_button_new_with_mnemonic(Mnemonic(item.text).c_str());
        sendsCommands = true;
        break;
    case DLGI_DROPLIST:
        w = gtk_combo_box_text_new();
        break;
    case DLGI_GROUPBOX:
        w = gtk_frame_new(item.text);
        break;
    case DLGI_TEXT:
        w = gtk_label_new_with_mnemonic(Mnemonic(item.text).c_str());
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        break;
    case DLGI_ICON:
        w = gtk_image_new_from_icon_name(item.text ? item.text : "", GTK_ICON_SIZE_DND);
        break;
    default:
        return;
    }
    // A width of 40 units at 1.75 gives 70 pixels; a size of 0 or less becomes -1, GTK's natural
    // size.
    int cx = item.cx > 0 ? static_cast<int>(item.cx * ux + 0.5) : -1;
    // A drop-down list's height is that of its open list; closed it is one line high.
    int cy = item.cy > 0 && item.kind != DLGI_DROPLIST ? static_cast<int>(item.cy * uy + 0.5) : -1;
    gtk_widget_set_size_request(w, cx, cy);
    gtk_fixed_put(GTK_FIXED(fixed), w, static_cast<int>(item.x * ux + 0.5), static_cast<int>(item.y * uy + 0.5));
    // Id 0 is not addressable, though a button with id 0 still sends commands.
    if (item.id)
        items[item.id] = w;
    if (sendsCommands) {
        // Each clicked connection owns its tCommand, and FreeCommand deletes it when the
        // connection goes with the widget.
        tCommand* c = new tCommand{this, item.id};
        g_signal_connect_data(w, "clicked", G_CALLBACK(OnClicked), c, FreeCommand, GConnectFlags(0));
    }
    if (item.kind == DLGI_DEFBUTTON) {
        gtk_widget_set_can_default(w, TRUE);
        // window must already exist here; Build creates it before placing any item.
        gtk_window_set_default(GTK_WINDOW(window), w);
    }
}

void cGtkDialog::Build(const tDlgTemplate& tmpl)
{
    // Kept for the show hook, which learns from it which template was shown.
    templateId = tmpl.id;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), tmpl.caption ? tmpl.caption : "");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    if (tmpl.icon)
        gtk_window_set_icon_name(GTK_WINDOW(window), tmpl.icon);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    double ux = 1.5;
    double uy = 1.625;
    DialogUnits(fixed, &ux, &uy);
    // The template's size in dialog units becomes the client area's size in pixels.
    gtk_widget_set_size_request(fixed, static_cast<int>(tmpl.cx * ux + 0.5), static_cast<int>(tmpl.cy * uy + 0.5));
    // Group boxes first, so the controls they hold are drawn over them.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < tmpl.itemCount; ++i)
            if ((tmpl.items[i].kind == DLGI_GROUPBOX) == (pass == 0))
                Place(fixed, tmpl.items[i], ux, uy);
    Finish();
}

void cGtkDialog::BuildMessageBox(const char* text, const char* caption)
{
    GtkWindow* owner = parent ? GTK_WINDOW(parent->Window()) : nullptr;
    window = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s",
                                    text ? text : "");
    gtk_window_set_title(GTK_WINDOW(window), caption ? caption : "");
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(window), "OK", GTK_RESPONSE_OK);
    // Registered under DLG_OK, so OnClicked reports DLG_OK and DlgPostClick can press it.
    items[DLG_OK] = ok;
    tCommand* c = new tCommand{this, DLG_OK};
    g_signal_connect_data(ok, "clicked", G_CALLBACK(OnClicked), c, FreeCommand, GConnectFlags(0));
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(window), ok);
    Finish();
}

gboolean cGtkDialog::OnFirstDraw(GtkWidget*, cairo_t*, gpointer data)
{
    cGtkDialog* dlg = static_cast<cGtkDialog*>(data);
    // The draw signal fires on every redraw; shown limits the hook to the first one.
    if (!dlg->shown) {
        dlg->shown = true;
        // Low priority lets pending drawing finish first; the destroy notify deletes the tShowCall
        // whether the idle ran or was removed.
        dlg->showSource = g_idle_add_full(G_PRIORITY_LOW, CallShowHook, new tShowCall{dlg, dlg->templateId},
                                          [](gpointer call) { delete static_cast<tShowCall*>(call); });
    }
    return FALSE;
}

void cGtkDialog::Finish()
{
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(parent->Window()));
    // A box shown while its parent starts (before it is visible) goes to the screen's centre.
    bool overParent = parent && gtk_widget_get_visible(parent->Window());
    gtk_window_set_position(GTK_WINDOW(window), overParent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    // Modal even with no parent, so the application's other windows take no input while it runs.
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    // Closing the window and pressing Escape both reach the handler as DLG_CANCEL instead of
    // closing it directly.
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), this);
    // The show hook waits for the first frame, so what it captures is drawn.
    g_signal_connect_after(window, "draw", G_CALLBACK(OnFirstDraw), this);
}

int cGtkDialog::Run()
{
    // OnInit runs before the window is shown and may already call End.
    Guard([this] { handler.OnInit(*this); });
    if (!ended) {
        gtk_widget_show_all(window);
        loop = g_main_loop_new(nullptr, FALSE);
        // Returns when End quits the loop; events of every window keep being handled meanwhile.
        g_main_loop_run(loop);
        g_main_loop_unref(loop);
        loop = nullptr;
    }
    // OnDestroy runs whether the dialog ended normally, was cancelled or met an exception.
    Guard([this] { handler.OnDestroy(*this); });
    gtk_widget_hide(window);
    // A show hook still queued for this dialog must not run after it is gone.
    if (showSource)
        g_source_remove(showSource);
    showSource = 0;
    if (error)
        std::rethrow_exception(error);
    // A handler exception wins over the result: it is rethrown after cleanup.
    return result;
}

}  // namespace

int DlgInit()
{
    // -1 until the first call; later calls return the cached result without initialising GTK
    // again.
    static int ready = -1;
    if (ready < 0) {
        ready = gtk_init_check(nullptr, nullptr) ? 1 : 0;
        // GTK takes the user's locale; numbers in text stay "C".
        std::setlocale(LC_NUMERIC, "C");
    }
    return ready;
}

int DlgRunModal(const tDlgTemplate& tmpl, cDlgHandler& handler)
{
    // A top-level dialog has no parent, so it is centred on the screen.
    cGtkDialog dlg(handler, nullptr);
    dlg.Build(tmpl);
    return dlg.Run();
}

void DlgSetShowHook(tDlgShowHook hook, void* user)
{
    // One hook serves every dialog, nested ones included.
    s_showHook = hook;
    s_showUser = user;
}

int DlgPostClick(cDialog& dlg, int id)
{
    cGtkDialog* real = dynamic_cast<cGtkDialog*>(&dlg);
    GtkWidget* w = real ? real->Clickable(id) : nullptr;
    if (!w)
        return 0;
    // The extra reference keeps the button alive until the idle runs, even if the dialog is
    // destroyed meanwhile.
    g_object_ref(w);
    g_idle_add(
        +[](gpointer data) -> gboolean {
            GtkWidget* button = static_cast<GtkWidget*>(data);
            // The click is posted rather than made now, so 1 is returned before it happens; a
            // button no longer mapped, as in a hidden dialog, is skipped.
            if (gtk_widget_get_mapped(button))
                gtk_button_clicked(GTK_BUTTON(button));
            g_object_unref(button);
            return G_SOURCE_REMOVE;
        },
        w);
    return 1;
}

int DlgCapture(cDialog& dlg, const char* path)
{
    cGtkDialog* real = dynamic_cast<cGtkDialog*>(&dlg);
    GdkWindow* w = real && real->Window() ? gtk_widget_get_window(real->Window()) : nullptr;
    if (!w || !path)
        return 0;
    // Waits for the display server to handle pending requests before the window's pixels are read.
    gdk_display_sync(gdk_window_get_display(w));
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
    if (!shot)
        return 0;
    GError* failure = nullptr;
    // PNG only; any GError is freed, and a failure reports 0.
    int saved = gdk_pixbuf_save(shot, path, "png", &failure, nullptr) ? 1 : 0;
    if (failure)
        g_error_free(failure);
    g_object_unref(shot);
    return saved;
}
