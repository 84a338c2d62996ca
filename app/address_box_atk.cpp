/*
 * Builds the tree that ATK reads for the address box under GTK. A combo-box object wraps the box's
 * widget; its children are GTK's own ones (the text field) and then one list object, whose
 * children are item objects made per entry index when a reader asks for them. All three read the
 * box through an AddressListSource at each call, so nothing is copied or kept in step, and they
 * report defunct once the source is forgotten or the widget is gone. MakeAccessibleComboBox must
 * run first: it hooks the widget class so that this widget answers with our object, held as qdata
 * until its destroy signal. The Announce functions turn the box's opening, closing, highlight
 * moves and new entries into ATK state changes and active-descendant signals on the objects
 * already made.
 */
#include "app/address_box_atk.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>
#include <unordered_map>

#include "app/failure.h"

// The three accessible types, in GObject's own idiom. GObject makes the
// instances and zero-fills them: C++ members live behind pointers, made in
// _init and freed in finalize. Links up the tree (item to list, list to box)
// are weak, so no two objects keep each other alive.

#define QUILL_TYPE_BOX_ACCESSIBLE (quill_box_accessible_get_type())
G_DECLARE_FINAL_TYPE(QuillBoxAccessible, quill_box_accessible, QUILL, BOX_ACCESSIBLE,
                     GtkContainerAccessible)
#define QUILL_TYPE_LIST_ACCESSIBLE (quill_list_accessible_get_type())
G_DECLARE_FINAL_TYPE(QuillListAccessible, quill_list_accessible, QUILL, LIST_ACCESSIBLE, AtkObject)
#define QUILL_TYPE_ITEM_ACCESSIBLE (quill_item_accessible_get_type())
G_DECLARE_FINAL_TYPE(QuillItemAccessible, quill_item_accessible, QUILL, ITEM_ACCESSIBLE, AtkObject)

struct _QuillBoxAccessible {
  GtkContainerAccessible parent_instance;
  // Null once ForgetAddressListSource or the destroy handler has run; it is read only through
  // SourceOf.
  quill::AddressListSource* source;
  AtkObject* list;  // owned
};

struct _QuillListAccessible {
  AtkObject parent_instance;
  QuillBoxAccessible* box;                     // weak
  // Keyed by entry index. Items are dropped only when the list is finalized, so the map grows with
  // each distinct index a reader asks for.
  std::unordered_map<int, AtkObject*>* items;  // owned, made when read
};

struct _QuillItemAccessible {
  AtkObject parent_instance;
  QuillListAccessible* list;  // weak
  int index;
  // get_name hands back a pointer that must outlive the call, so the text is kept here and
  // overwritten at the next call.
  std::string* name;  // owned; what get_name last returned
};

static void quill_box_accessible_action_init(AtkActionIface* iface);

G_DEFINE_TYPE(QuillItemAccessible, quill_item_accessible, ATK_TYPE_OBJECT)
G_DEFINE_TYPE(QuillListAccessible, quill_list_accessible, ATK_TYPE_OBJECT)
G_DEFINE_TYPE_WITH_CODE(QuillBoxAccessible, quill_box_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, quill_box_accessible_action_init))

namespace quill {

namespace {

AddressListSource* SourceOf(QuillBoxAccessible* box) {
  // A cleared widget counts as no source too, so every object still held by a reader reports
  // defunct rather than touch a box that is gone.
  if (box == nullptr || gtk_accessible_get_widget(GTK_ACCESSIBLE(box)) == nullptr) return nullptr;
  return box->source;
}

void AddStates(AtkStateSet* set, std::initializer_list<AtkStateType> states) {
  for (AtkStateType state : states) atk_state_set_add_state(set, state);
}

// --- one entry of the list --------------------------------------------------

void ItemInit(QuillItemAccessible* self) {
  RunFromC([self] { self->name = new std::string; });
}

void ItemFinalize(GObject* object) {
  auto* self = QUILL_ITEM_ACCESSIBLE(object);
  // The list may still be alive when a reader drops the last reference to an item, so the weak
  // pointer set in ItemAt is taken off; otherwise GObject would later write into the freed item.
  if (self->list != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(self->list), reinterpret_cast<gpointer*>(&self->list));
  delete self->name;
  G_OBJECT_CLASS(quill_item_accessible_parent_class)->finalize(object);
}

AddressListSource* ItemSource(QuillItemAccessible* self) {
  return self->list == nullptr ? nullptr : SourceOf(self->list->box);
}

const gchar* ItemName(AtkObject* object) {
  auto* self = QUILL_ITEM_ACCESSIBLE(object);
  // Zero-filled by GObject until ItemInit's string is made.
  if (self->name == nullptr) return "";
  return RunFromC<const gchar*>("", [self] {
    AddressListSource* source = ItemSource(self);
    // An index past the current count, after entries went away, keeps whatever name was last
    // returned (empty if none was): with 3 entries, item 5 never reads the source.
    if (source != nullptr && self->index < source->EntryCount()) {
      *self->name = source->EntryUtf8(self->index);
    }
    return self->name->c_str();
  });
}

AtkObject* ItemParent(AtkObject* object) { return ATK_OBJECT(QUILL_ITEM_ACCESSIBLE(object)->list); }

gint ItemIndex(AtkObject* object) { return QUILL_ITEM_ACCESSIBLE(object)->index; }

AtkStateSet* ItemStates(AtkObject* object) {
  auto* self = QUILL_ITEM_ACCESSIBLE(object);
  AtkStateSet* set = atk_state_set_new();
  AddressListSource* source = ItemSource(self);
  // Out of range, or the source gone: the item reports defunct and nothing else.
  if (source == nullptr || self->index >= source->EntryCount()) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  AddStates(set, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SELECTABLE});
  // Both states at once, matching the pair that AnnounceHighlight notifies.
  if (source->HighlightedEntry() == self->index)
    AddStates(set, {ATK_STATE_SELECTED, ATK_STATE_FOCUSED});
  return set;
}

void ItemClassInit(QuillItemAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ItemFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = ItemName;
  atk->get_parent = ItemParent;
  atk->get_index_in_parent = ItemIndex;
  atk->ref_state_set = ItemStates;
}

// --- the drop-down list -----------------------------------------------------

void ListInit(QuillListAccessible* self) {
  RunFromC([self] { self->items = new std::unordered_map<int, AtkObject*>; });
  ATK_OBJECT(self)->role = ATK_ROLE_LIST;
}

void ListFinalize(GObject* object) {
  auto* self = QUILL_LIST_ACCESSIBLE(object);
  if (self->box != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(self->box), reinterpret_cast<gpointer*>(&self->box));
  if (self->items != nullptr) {
    // Each item holds one reference from ItemAt's g_object_new, released here. Items a reader
    // still holds live on, with their list pointer nulled by the weak pointer.
    for (auto& [index, item] : *self->items) g_object_unref(item);
    delete self->items;
  }
  G_OBJECT_CLASS(quill_list_accessible_parent_class)->finalize(object);
}

gint ListChildCount(AtkObject* object) {
  AddressListSource* source = SourceOf(QUILL_LIST_ACCESSIBLE(object)->box);
  // Read live, so entries appended later are counted without any item being made.
  return source == nullptr ? 0 : source->EntryCount();
}

// The item for an entry, made the first time it is asked for. Not a new
// reference.
AtkObject* ItemAt(QuillListAccessible* self, int index) {
  // A null placeholder is inserted first and filled only when the index is new: a first ask for
  // index 7 makes the item, and every later ask returns the same pointer.
  auto [place, made] = self->items->try_emplace(index, nullptr);
  if (made) {
    auto* item = QUILL_ITEM_ACCESSIBLE(g_object_new(QUILL_TYPE_ITEM_ACCESSIBLE, nullptr));
    item->index = index;
    item->list = self;
    // Weak, so an item outliving its list sees a null list and reports defunct instead of
    // following a freed pointer.
    g_object_add_weak_pointer(G_OBJECT(self), reinterpret_cast<gpointer*>(&item->list));
    ATK_OBJECT(item)->role = ATK_ROLE_LIST_ITEM;
    place->second = ATK_OBJECT(item);
  }
  return place->second;
}

AtkObject* ListChild(AtkObject* object, gint index) {
  auto* self = QUILL_LIST_ACCESSIBLE(object);
  // Bounds are checked against the live count before any item is made, so ItemAt only ever sees
  // valid indices.
  if (index < 0 || index >= ListChildCount(object) || self->items == nullptr) return nullptr;
  return RunFromC<AtkObject*>(nullptr,
                              [&] { return ATK_OBJECT(g_object_ref(ItemAt(self, index))); });
}

AtkObject* ListParent(AtkObject* object) { return ATK_OBJECT(QUILL_LIST_ACCESSIBLE(object)->box); }

gint ListIndex(AtkObject* object) {
  // Last among the box's children, after the text field.
  AtkObject* box = ListParent(object);
  // With one child of GTK's own (the text field), the box has two children and the list is index
  // 1.
  return box == nullptr ? -1 : atk_object_get_n_accessible_children(box) - 1;
}

AtkStateSet* ListStates(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  AddressListSource* source = SourceOf(QUILL_LIST_ACCESSIBLE(object)->box);
  if (source == nullptr) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  // Its items are asked for one at a time, never all at once.
  AddStates(set, {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_FOCUSABLE,
                  ATK_STATE_MANAGES_DESCENDANTS});
  if (source->ListShown()) {
    // SHOWING is given only while open, so a reader does not present the list while it is closed.
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    // Open with no entry highlighted, the list itself has the focus.
    if (source->HighlightedEntry() < 0) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
  }
  return set;
}

void ListClassInit(QuillListAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = ListFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = ListChildCount;
  atk->ref_child = ListChild;
  atk->get_parent = ListParent;
  atk->get_index_in_parent = ListIndex;
  atk->ref_state_set = ListStates;
}

// --- the box ----------------------------------------------------------------

void BoxInitialize(AtkObject* object, gpointer data) {
  // The parent binds the widget first; the role is set after, since the parent may set its own.
  ATK_OBJECT_CLASS(quill_box_accessible_parent_class)->initialize(object, data);
  object->role = ATK_ROLE_COMBO_BOX;
  auto* self = QUILL_BOX_ACCESSIBLE(object);
  // The box holds the list's only strong reference, released in BoxFinalize; the list points back
  // weakly.
  auto* list = QUILL_LIST_ACCESSIBLE(g_object_new(QUILL_TYPE_LIST_ACCESSIBLE, nullptr));
  list->box = self;
  g_object_add_weak_pointer(G_OBJECT(self), reinterpret_cast<gpointer*>(&list->box));
  self->list = ATK_OBJECT(list);
}

void BoxFinalize(GObject* object) {
  auto* self = QUILL_BOX_ACCESSIBLE(object);
  g_clear_object(&self->list);
  G_OBJECT_CLASS(quill_box_accessible_parent_class)->finalize(object);
}

// The box's own children (its text field), then the list.
gint BoxChildCount(AtkObject* object) {
  // One more than GTK's count, for the list, which BoxChild places at that last index.
  return ATK_OBJECT_CLASS(quill_box_accessible_parent_class)->get_n_children(object) + 1;
}

AtkObject* BoxChild(AtkObject* object, gint index) {
  const gint own = ATK_OBJECT_CLASS(quill_box_accessible_parent_class)->get_n_children(object);
  // The index just past GTK's own children is the list; every other index, in range or not, is
  // left to the parent.
  if (index == own) return ATK_OBJECT(g_object_ref(QUILL_BOX_ACCESSIBLE(object)->list));
  return ATK_OBJECT_CLASS(quill_box_accessible_parent_class)->ref_child(object, index);
}

AtkStateSet* BoxStates(AtkObject* object) {
  AtkStateSet* set = ATK_OBJECT_CLASS(quill_box_accessible_parent_class)->ref_state_set(object);
  // Without a source the box reports just the states GTK gives it.
  if (AddressListSource* source = SourceOf(QUILL_BOX_ACCESSIBLE(object))) {
    atk_state_set_add_state(set, ATK_STATE_EXPANDABLE);
    if (source->ListShown()) atk_state_set_add_state(set, ATK_STATE_EXPANDED);
    // The focus is in the box while in its text field, so a reader presents
    // the box's own changes, such as its list closing.
    if (source->TextFieldFocused()) AddStates(set, {ATK_STATE_FOCUSABLE, ATK_STATE_FOCUSED});
  }
  return set;
}

void BoxClassInit(QuillBoxAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = BoxFinalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->initialize = BoxInitialize;
  atk->get_n_children = BoxChildCount;
  atk->ref_child = BoxChild;
  atk->ref_state_set = BoxStates;
}

// One action, as GTK's own combo box has: "press" opens or closes the list.
gint BoxActionCount(AtkAction*) { return 1; }

gboolean BoxDoAction(AtkAction* action, gint index) {
  AddressListSource* source = SourceOf(QUILL_BOX_ACCESSIBLE(action));
  // Only action 0 exists, and it needs a live source.
  if (index != 0 || source == nullptr) return FALSE;
  return RunFromC<gboolean>(FALSE, [source] {
    source->ToggleList();
    return TRUE;
  });
}

const gchar* BoxActionName(AtkAction*, gint index) { return index == 0 ? "press" : nullptr; }

void BoxActionInit(AtkActionIface* iface) {
  iface->get_n_actions = BoxActionCount;
  iface->do_action = BoxDoAction;
  iface->get_name = BoxActionName;
}

// --- the widget's side ------------------------------------------------------

GQuark OwnAccessibleQuark() {
  // Interned once; the same quark keys the qdata in every function below.
  static const GQuark quark = g_quark_from_static_string("quill-own-accessible");
  return quark;
}

QuillBoxAccessible* OwnAccessible(GtkWidget* widget) {
  return static_cast<QuillBoxAccessible*>(
      g_object_get_qdata(G_OBJECT(widget), OwnAccessibleQuark()));
}

using GetAccessibleFn = AtkObject* (*)(GtkWidget*);

// Each widget class's get_accessible before ours took its place.
std::map<GType, GetAccessibleFn>& OriginalGetAccessible() {
  // Function-local, so the map exists at its first use whatever the order of static
  // initialization.
  static std::map<GType, GetAccessibleFn> originals;
  return originals;
}

// GTK makes one kind of accessible object per widget class, and the box's
// class is wx's generic one: our object answers for the box alone, and every
// other widget of that class keeps GTK's.
AtkObject* GetAccessible(GtkWidget* widget) {
  if (QuillBoxAccessible* own = OwnAccessible(widget)) return ATK_OBJECT(own);
  const auto& originals = OriginalGetAccessible();
  // Walks up from the widget's own type, so a subclass of a hooked class uses the nearest recorded
  // original; with none recorded the answer is null.
  for (GType type = G_TYPE_FROM_INSTANCE(widget); type != 0; type = g_type_parent(type)) {
    if (auto found = originals.find(type); found != originals.end()) return found->second(widget);
  }
  return nullptr;
}

void OnBoxDestroyed(GtkWidget* widget, gpointer) {
  if (QuillBoxAccessible* own = OwnAccessible(widget)) {
    // The source and widget are cleared before the reference goes, so objects still held by a
    // reader see no source through SourceOf.
    own->source = nullptr;
    gtk_accessible_set_widget(GTK_ACCESSIBLE(own), nullptr);
    // The qdata was set with g_object_unref as its destroy function, so clearing it releases the
    // reference made in MakeAccessibleComboBox.
    g_object_set_qdata(G_OBJECT(widget), OwnAccessibleQuark(), nullptr);  // drops our reference
  }
}

QuillListAccessible* ListOf(GtkWidget* box) {
  QuillBoxAccessible* own = OwnAccessible(box);
  return own == nullptr ? nullptr : QUILL_LIST_ACCESSIBLE(own->list);
}

}  // namespace

void MakeAccessibleComboBox(GtkWidget* box, AddressListSource* source) {
  GtkWidgetClass* klass = GTK_WIDGET_GET_CLASS(box);
  // The hook is installed once per widget class. Without this check a second box of the same class
  // would record GetAccessible as its own original, and GetAccessible would then call itself.
  if (klass->get_accessible != GetAccessible) {
    OriginalGetAccessible()[G_TYPE_FROM_CLASS(klass)] = klass->get_accessible;
    klass->get_accessible = GetAccessible;
  }
  // A second call for the same widget changes nothing and keeps the first source, though the class
  // hook is still checked above.
  if (OwnAccessible(box) != nullptr) return;
  // As GTK makes a widget's accessible object.
  AtkObject* accessible =
      ATK_OBJECT(g_object_new(QUILL_TYPE_BOX_ACCESSIBLE, "widget", box, nullptr));
  // Runs BoxInitialize, which makes the list object.
  atk_object_initialize(accessible, box);
  QUILL_BOX_ACCESSIBLE(accessible)->source = source;
  // The widget's qdata takes over the reference from g_object_new.
  g_object_set_qdata_full(G_OBJECT(box), OwnAccessibleQuark(), accessible, g_object_unref);
  g_signal_connect(box, "destroy", G_CALLBACK(OnBoxDestroyed), nullptr);
}

void ForgetAddressListSource(GtkWidget* box) {
  if (QuillBoxAccessible* own = OwnAccessible(box)) own->source = nullptr;
}

void AnnounceListShown(GtkWidget* box, bool shown) {
  QuillListAccessible* list = ListOf(box);
  if (list == nullptr) return;
  atk_object_notify_state_change(ATK_OBJECT(list->box), ATK_STATE_EXPANDED, shown);
  atk_object_notify_state_change(ATK_OBJECT(list), ATK_STATE_SHOWING, shown);
  // Opened on no entry, the list takes the focus, so a reader names it with
  // its number of entries rather than the bare window it opens in.
  AddressListSource* source = SourceOf(list->box);
  // The list's focus is announced only when no entry is highlighted, matching what ListStates
  // reports.
  if (source != nullptr && source->HighlightedEntry() < 0) {
    atk_object_notify_state_change(ATK_OBJECT(list), ATK_STATE_FOCUSED, shown);
    // Emitted on the box, naming the list as its active descendant.
    if (shown) g_signal_emit_by_name(list->box, "active-descendant-changed", list);
  }
}

void AnnounceHighlight(GtkWidget* box, int previous, int current) {
  QuillListAccessible* list = ListOf(box);
  if (list == nullptr || previous == current) return;
  // Only an index that a reader has already asked for has an item to tell; -1 is never in the map,
  // since ItemAt only takes valid indices.
  if (auto old = list->items->find(previous); old != list->items->end()) {
    atk_object_notify_state_change(old->second, ATK_STATE_SELECTED, FALSE);
    atk_object_notify_state_change(old->second, ATK_STATE_FOCUSED, FALSE);
  }
  // A highlight moving to -1, as the list closes, stops here once the old item has been cleared.
  if (current < 0 || current >= ListChildCount(ATK_OBJECT(list))) return;
  // Moving from no highlight onto an entry takes the focus from the list, as ListStates gives it
  // the focus only while nothing is highlighted.
  if (previous < 0) atk_object_notify_state_change(ATK_OBJECT(list), ATK_STATE_FOCUSED, FALSE);
  // Made now if no reader has asked for it yet, so the signal has an object to name.
  AtkObject* item = ItemAt(list, current);
  atk_object_notify_state_change(item, ATK_STATE_SELECTED, TRUE);
  atk_object_notify_state_change(item, ATK_STATE_FOCUSED, TRUE);
  g_signal_emit_by_name(list, "active-descendant-changed", item);
}

void AnnounceEntriesAdded(GtkWidget* box) {
  // No items are made here; readers ask again and get the new count from ListChildCount.
  if (QuillListAccessible* list = ListOf(box)) g_signal_emit_by_name(list, "visible-data-changed");
}

}  // namespace quill

// GObject's entry points for the three types.
static void quill_item_accessible_init(QuillItemAccessible* self) { quill::ItemInit(self); }
static void quill_item_accessible_class_init(QuillItemAccessibleClass* klass) {
  quill::ItemClassInit(klass);
}
static void quill_list_accessible_init(QuillListAccessible* self) { quill::ListInit(self); }
static void quill_list_accessible_class_init(QuillListAccessibleClass* klass) {
  quill::ListClassInit(klass);
}
// Nothing to do here: GObject zero-fills the fields, and the list is made in BoxInitialize.
static void quill_box_accessible_init(QuillBoxAccessible*) {}
static void quill_box_accessible_class_init(QuillBoxAccessibleClass* klass) {
  quill::BoxClassInit(klass);
}
static void quill_box_accessible_action_init(AtkActionIface* iface) { quill::BoxActionInit(iface); }
