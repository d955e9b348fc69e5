#include "platform/gtk/tiled_frame.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/caret_mark.h"
#include "platform/tile_damage.h"

namespace sagewell::platform::gtk {
namespace {

// 128 device pixels: a caret or a letter touches one or two tiles, and a
// window of 1200 x 800 is 70 of them.
constexpr int kTileSize = 128;

struct Tiles {
  GtkWidget* child = nullptr;
  // The last picture shown, and the one being drawn; swapped after each frame.
  cairo_surface_t* shown = nullptr;
  cairo_surface_t* drawing = nullptr;
  TileGrid grid;
  int scale = 1;
  std::vector<GskRenderNode*> nodes;
  void (*on_caret_lit)(gpointer) = nullptr;
  gpointer caret_watcher = nullptr;

  ~Tiles() { reset(); }

  void reset() {
    for (GskRenderNode* node : nodes) g_clear_pointer(&node, gsk_render_node_unref);
    nodes.clear();
    g_clear_pointer(&shown, cairo_surface_destroy);
    g_clear_pointer(&drawing, cairo_surface_destroy);
    grid = {};
  }

  void fit(int width, int height, int new_scale) {
    if (shown && grid.width == width && grid.height == height && scale == new_scale) return;
    reset();
    scale = new_scale;
    grid = {width, height, kTileSize};
    shown = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    drawing = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    nodes.assign(static_cast<std::size_t>(grid.count()), nullptr);
  }

  void draw(GskRenderNode* node) {
    // SOURCE replaces every pixel (clearing what the node leaves out), so
    // the picture two frames old needs no separate clearing pass.
    cairo_t* cr = cairo_create(drawing);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_scale(cr, scale, scale);
    gsk_render_node_draw(node, cr);
    cairo_destroy(cr);
    cairo_surface_flush(drawing);
  }

  static FramePixels pixels(cairo_surface_t* surface) {
    return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
  }

  // A node showing a copy of one tile of the picture just drawn. Kept while
  // the tile stays the same: the renderer finds the very same node in the
  // next frame and repaints nothing there. (A cairo node, not a texture: the
  // cairo renderer draws textures through a per-pixel format conversion.)
  GskRenderNode* tile_node(int index) const {
    const auto rect = grid.tile(index);
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rect.width, rect.height);
    const FramePixels from = pixels(drawing);
    guint8* to = cairo_image_surface_get_data(tile);
    const int to_stride = cairo_image_surface_get_stride(tile);
    const gsize row_bytes = static_cast<gsize>(rect.width) * 4;
    for (int y = 0; y < rect.height; ++y) {
      std::memcpy(to + y * to_stride,
                  from.data + (rect.y + y) * from.stride + static_cast<gsize>(rect.x) * 4,
                  row_bytes);
    }
    cairo_surface_mark_dirty(tile);
    cairo_surface_set_device_scale(tile, scale, scale);
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(
        static_cast<float>(rect.x) / scale, static_cast<float>(rect.y) / scale,
        static_cast<float>(rect.width) / scale, static_cast<float>(rect.height) / scale);
    GskRenderNode* node = gsk_cairo_node_new(&bounds);
    cairo_t* cr = gsk_cairo_node_get_draw_context(node);
    cairo_set_source_surface(cr, tile, bounds.origin.x, bounds.origin.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(tile);
    return node;
  }

  // The rectangle around a few changed tiles; an empty one for none or many
  // (a caret touches at most two tiles side by side or one above another).
  TileGrid::Rect bounds(const std::vector<int>& changed) const {
    if (changed.empty() || changed.size() > 2) return {0, 0, 0, 0};
    const auto first = grid.tile(changed.front());
    const auto last = grid.tile(changed.back());
    const int right = std::max(first.x + first.width, last.x + last.width);
    const int bottom = std::max(first.y + first.height, last.y + last.height);
    const int left = std::min(first.x, last.x);
    return {left, first.y, right - left, bottom - first.y};
  }

  void update() {
    const bool first = nodes.empty() || nodes.front() == nullptr;
    std::vector<int> changed;
    if (first) {
      for (int i = 0; i < grid.count(); ++i) changed.push_back(i);
    } else {
      changed = changed_tiles(pixels(shown), pixels(drawing), grid);
    }
    if (on_caret_lit && !first && caret_came_on(pixels(shown), pixels(drawing), bounds(changed))) {
      on_caret_lit(caret_watcher);
    }
    for (const int index : changed) {
      GskRenderNode*& slot = nodes[static_cast<std::size_t>(index)];
      g_clear_pointer(&slot, gsk_render_node_unref);
      slot = tile_node(index);
    }
    std::swap(shown, drawing);
  }

  void append_to(GtkSnapshot* snapshot) const {
    for (GskRenderNode* node : nodes) gtk_snapshot_append_node(snapshot, node);
  }
};

}  // namespace
}  // namespace sagewell::platform::gtk

G_BEGIN_DECLS
#define SAGEWELL_TYPE_TILED_FRAME (sagewell_tiled_frame_get_type())
G_DECLARE_FINAL_TYPE(SagewellTiledFrame, sagewell_tiled_frame, SAGEWELL, TILED_FRAME, GtkWidget)
G_END_DECLS

struct _SagewellTiledFrame {
  GtkWidget parent_instance;
  sagewell::platform::gtk::Tiles* tiles;
};

G_DEFINE_TYPE(SagewellTiledFrame, sagewell_tiled_frame, GTK_TYPE_WIDGET)

static void sagewell_tiled_frame_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& tiles = *SAGEWELL_TILED_FRAME(widget)->tiles;
  if (!tiles.child) return;
  const int scale = gtk_widget_get_scale_factor(widget);
  const int width = gtk_widget_get_width(widget) * scale;
  const int height = gtk_widget_get_height(widget) * scale;
  if (width <= 0 || height <= 0) return;

  GtkSnapshot* inner = gtk_snapshot_new();
  gtk_widget_snapshot_child(widget, tiles.child, inner);
  GskRenderNode* node = gtk_snapshot_free_to_node(inner);
  if (!node) return;
  tiles.fit(width, height, scale);
  tiles.draw(node);
  gsk_render_node_unref(node);
  tiles.update();
  tiles.append_to(snapshot);
}

static void sagewell_tiled_frame_dispose(GObject* object) {
  auto* self = SAGEWELL_TILED_FRAME(object);
  if (self->tiles->child) {
    gtk_widget_unparent(self->tiles->child);
    self->tiles->child = nullptr;
  }
  G_OBJECT_CLASS(sagewell_tiled_frame_parent_class)->dispose(object);
}

static void sagewell_tiled_frame_finalize(GObject* object) {
  delete SAGEWELL_TILED_FRAME(object)->tiles;
  G_OBJECT_CLASS(sagewell_tiled_frame_parent_class)->finalize(object);
}

static void sagewell_tiled_frame_class_init(SagewellTiledFrameClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = sagewell_tiled_frame_dispose;
  G_OBJECT_CLASS(klass)->finalize = sagewell_tiled_frame_finalize;
  GTK_WIDGET_CLASS(klass)->snapshot = sagewell_tiled_frame_snapshot;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
}

static void sagewell_tiled_frame_init(SagewellTiledFrame* self) {
  self->tiles = new sagewell::platform::gtk::Tiles();
}

namespace sagewell::platform::gtk {

void tiled_frame_watch_caret(GtkWidget* frame, void (*on_caret_lit)(gpointer), gpointer data) {
  auto& tiles = *SAGEWELL_TILED_FRAME(frame)->tiles;
  tiles.on_caret_lit = on_caret_lit;
  tiles.caret_watcher = data;
}

GtkWidget* tiled_frame_new(GtkWidget* child) {
  auto* frame = SAGEWELL_TILED_FRAME(g_object_new(SAGEWELL_TYPE_TILED_FRAME, nullptr));
  frame->tiles->child = child;
  gtk_widget_set_parent(child, GTK_WIDGET(frame));
  return GTK_WIDGET(frame);
}

}  // namespace sagewell::platform::gtk
