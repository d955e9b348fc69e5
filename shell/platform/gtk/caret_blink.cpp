/*
 * Stops the caret's blinking after a spell without input and leaves it lit, by stretching the GTK
 * blink time to a day. A timer moves the state from blinking to stopping, the next report of a lit
 * caret moves it to stopped, and a key, button, scroll or touch brings back the desktop's blink
 * time and restarts the timer. One CaretBlink, owned by the window, is shared by these callbacks.
 */
#include "platform/gtk/caret_blink.h"

#include "platform/gtk/tiled_frame.h"

namespace sagewell::platform::gtk {
namespace {

constexpr const char* kBlinkTime = "gtk-cursor-blink-time";
constexpr gint kDayMs = 24 * 60 * 60 * 1000;

enum class Phase {
  blinking,
  stopping,  // idle long enough: waiting for the caret to come on
  stopped,
};

struct CaretBlink {
  GtkSettings* settings = nullptr;
  Phase phase = Phase::blinking;
  guint timeout = 0;

  // A pending timer would fire on freed memory, and an override left in place would outlive the
  // window in the settings object.
  ~CaretBlink() {
    if (timeout) g_source_remove(timeout);
    if (phase == Phase::stopped) gtk_settings_reset_property(settings, kBlinkTime);
  }
};

// Zero means the caret is not to be stopped: blinking is off, or the timeout is not positive.
guint idle_seconds_before_stop(GtkSettings* settings) {
  gboolean blinks = TRUE;
  gint seconds = 0;
  g_object_get(settings, "gtk-cursor-blink", &blinks, "gtk-cursor-blink-timeout", &seconds, nullptr);
  return blinks && seconds > 0 ? static_cast<guint>(seconds) : 0;
}

// Restarts the countdown from zero and reads the settings afresh, so a changed desktop timeout
// counts from the next input.
void arm(CaretBlink* blink) {
  if (blink->timeout) g_source_remove(blink->timeout);
  blink->timeout = 0;
  const guint seconds = idle_seconds_before_stop(blink->settings);
  if (seconds == 0) return;
  blink->timeout = g_timeout_add_seconds(
      seconds,
      [](gpointer data) -> gboolean {
        auto* blink = static_cast<CaretBlink*>(data);
        // Returning G_SOURCE_REMOVE destroys the source, so its id is forgotten first; otherwise
        // arm() would try to remove it again.
        blink->timeout = 0;
        blink->phase = Phase::stopping;
        return G_SOURCE_REMOVE;
      },
      blink);
}

void on_caret_lit(gpointer data) {
  auto* blink = static_cast<CaretBlink*>(data);
  // Reports in the other phases are ignored. Waiting for this one is what makes the long period
  // begin with the caret visible.
  if (blink->phase != Phase::stopping) return;
  blink->phase = Phase::stopped;
  g_object_set(blink->settings, kBlinkTime, kDayMs, nullptr);
}

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  auto* blink = static_cast<CaretBlink*>(data);
  switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
      // The engine takes the setting before the event itself, which moves
      // the caret (or types) and so starts a new period of the desktop's length.
      if (blink->phase == Phase::stopped) gtk_settings_reset_property(blink->settings, kBlinkTime);
      // Also calls off a stop that was still waiting for a lit caret.
      blink->phase = Phase::blinking;
      arm(blink);
      break;
    default:
      break;
  }
  return GDK_EVENT_PROPAGATE;
}

}  // namespace

void stop_caret_blink_when_idle(GtkWindow* window, GtkWidget* tiled_frame) {
  auto* blink = new CaretBlink;
  blink->settings = gtk_widget_get_settings(GTK_WIDGET(window));
  GtkEventController* watch = gtk_event_controller_legacy_new();
  // In the capture phase the window sees input before its child widgets do, so the blink time is
  // restored first.
  gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
  g_signal_connect(watch, "event", G_CALLBACK(on_event), blink);
  gtk_widget_add_controller(GTK_WIDGET(window), watch);
  tiled_frame_watch_caret(tiled_frame, on_caret_lit, blink);
  g_object_set_data_full(G_OBJECT(window), "sagewell-caret-blink", blink,
                         [](gpointer data) { delete static_cast<CaretBlink*>(data); });
  // Starts the countdown now, so a window that gets no input stops blinking too.
  arm(blink);
}

}  // namespace sagewell::platform::gtk
