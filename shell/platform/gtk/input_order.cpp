/*
 * Keeps a pointer press from reaching the page before key presses made earlier. A capture-phase
 * controller on the window counts the key presses it lets through, and a script in the page counts
 * those that arrive. A press that comes while the page is behind is held, and later input queues
 * after it. The page is then asked for its count again and again until it has caught up or the
 * hold has lasted too long, when the queue is emitted again on the window's surface. One
 * InputOrder per window carries this state between the main-loop callbacks.
 */
#include "platform/gtk/input_order.h"

#include <deque>
#include <string>

namespace sagewell::platform::gtk {
namespace {

// The page-side count lives in a script world of its own: page code cannot
// see or change it.
constexpr const char* kWorld = "sagewell-input";
// Listens in the capture phase on the page's window, ahead of handlers deeper in the document that
// might stop the event. Keydowns made by script are not trusted and would put the count ahead.
constexpr const char* kCounter =
    "var sagewellKeysSeen = 0;"
    "addEventListener('keydown', (event) => { if (event.isTrusted) sagewellKeysSeen += 1; }, true);";
constexpr gint64 kLongestHoldUs = 500 * 1000;
constexpr guint kAskAgainMs = 4;

struct InputOrder {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  guint64 keys_sent = 0;  // key presses passed to the view since its document loaded
  guint64 keys_seen = 0;  // what the page last said it has seen
  guint64 document = 0;   // counts loads, so an answer about an earlier document is dropped
  // Owns one reference to each event. Between callbacks a non-empty queue starts with a pointer
  // press, and key presses in it are not yet part of keys_sent.
  std::deque<GdkEvent*> held;
  gint64 holding_since = 0;
  bool asking = false;
  bool replaying = false;
  guint deadline = 0;  // lets held input go even if the page never answers

  ~InputOrder() {
    if (deadline) g_source_remove(deadline);
    for (GdkEvent* event : held) gdk_event_unref(event);
    if (view) {
      g_signal_handlers_disconnect_by_data(view, this);
      // Otherwise GObject would write null into this freed struct when the view goes away.
      g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
    }
  }
};

bool is_input(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return true;
    default:
      return false;
  }
}

// With 3 sent and 2 seen a press has to wait; at 3 and 3 it may go.
bool keys_on_their_way(const InputOrder& order) { return order.keys_sent > order.keys_seen; }

void ask(InputOrder* order);
void release(InputOrder* order);

// Also restarts the clock for a later press in the same queue, so each hold gets its own time
// limit.
void start_holding(InputOrder* order) {
  order->holding_since = g_get_monotonic_time();
  if (order->deadline) g_source_remove(order->deadline);
  // Fires at 550 ms, past the 500 ms limit, so release finds the hold overdue and empties the
  // whole queue.
  order->deadline = g_timeout_add(
      kLongestHoldUs / 1000 + 50,
      [](gpointer data) -> gboolean {
        auto* order = static_cast<InputOrder*>(data);
        // Cleared before release, which may start a new hold and would remove a source that is
        // already ending.
        order->deadline = 0;
        release(order);
        return G_SOURCE_REMOVE;
      },
      order);
  ask(order);
}

// Passes the held events on in order, stopping again at a pointer press that
// keys passed on just before it would overtake.
void release(InputOrder* order) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(order->window));
  const bool overdue = g_get_monotonic_time() - order->holding_since > kLongestHoldUs;
  while (!order->held.empty()) {
    GdkEvent* event = order->held.front();
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_BUTTON_PRESS && keys_on_their_way(*order) && !overdue) {
      start_holding(order);
      return;
    }
    order->held.pop_front();
    // Counted only now, so a press further back in the queue waits for this key too.
    if (type == GDK_KEY_PRESS) ++order->keys_sent;
    if (surface) {
      // The emission comes back through on_event, which would queue the event again without this
      // flag.
      order->replaying = true;
      gboolean handled = FALSE;
      g_signal_emit_by_name(surface, "event", event, &handled);
      order->replaying = false;
    }
    gdk_event_unref(event);
  }
}

void on_count(GObject* source, GAsyncResult* result, gpointer data) {
  auto* order = static_cast<InputOrder*>(data);
  // Cleared first, because release may start a new hold, whose ask does nothing while a question
  // is open.
  order->asking = false;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value && jsc_value_is_number(value)) {
    order->keys_seen = static_cast<guint64>(jsc_value_to_double(value));
  } else {
    // No count on this page (another document, or its scripts not run yet):
    // nothing to wait for.
    order->keys_seen = order->keys_sent;
  }
  g_clear_error(&error);
  if (value) g_object_unref(value);
  if (order->held.empty()) return;
  const bool overdue = g_get_monotonic_time() - order->holding_since > kLongestHoldUs;
  if (!keys_on_their_way(*order) || overdue) {
    release(order);
  } else {
    g_timeout_add(
        kAskAgainMs,
        [](gpointer data) -> gboolean {
          ask(static_cast<InputOrder*>(data));
          return G_SOURCE_REMOVE;
        },
        order);
  }
}

void ask(InputOrder* order) {
  // An answer still due serves the new hold as well: on_count looks at the queue as it is when the
  // answer arrives.
  if (order->asking || !order->view) return;
  order->asking = true;
  webkit_web_view_evaluate_javascript(order->view, "sagewellKeysSeen", -1, kWorld, nullptr,
                                      nullptr, on_count, order);
}

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* order = static_cast<InputOrder*>(data);
  if (order->replaying) return FALSE;
  const GdkEventType type = gdk_event_get_event_type(event);
  if (!is_input(type)) return FALSE;
  // While anything is held, even motion and key releases join the queue, or they would overtake
  // the press.
  if (!order->held.empty()) {
    order->held.push_back(gdk_event_ref(event));
    return TRUE;
  }
  if (type == GDK_KEY_PRESS) {
    ++order->keys_sent;
    return FALSE;
  }
  if (type == GDK_BUTTON_PRESS && keys_on_their_way(*order)) {
    order->held.push_back(gdk_event_ref(event));
    start_holding(order);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* order = static_cast<InputOrder*>(data);
  // The new document's script counts from 0 as well. Held key presses are counted afresh as
  // release passes them on.
  order->keys_sent = 0;
  order->keys_seen = 0;
  if (!order->held.empty()) release(order);
}

}  // namespace

void keep_clicks_behind_keys(GtkWindow* window, WebKitWebView* view, const char* page_origin) {
  auto* order = new InputOrder();
  order->window = window;
  order->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&order->view));

  const std::string pattern = std::string(page_origin) + "/*";
  const char* allow_list[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kCounter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), order);

  GtkEventController* controller = gtk_event_controller_legacy_new();
  // The capture phase lets the window see input before the view does, so returning TRUE can keep
  // it back.
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(on_event), order);
  // The controller lives as long as the window, and the order with it.
  g_object_set_data_full(G_OBJECT(controller), "sagewell-input-order", order,
                         [](gpointer data) { delete static_cast<InputOrder*>(data); });
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

}  // namespace sagewell::platform::gtk
