// Ports: the current port, its colours and pen, and local coordinates.
#include <algorithm>

#include "src/ui/ui_model.h"

namespace ui {
namespace {
// Holds plain pointers and owns none of them, so a port has to be unregistered before it is
// deleted.
std::vector<GrafPtr>& LivePorts() {
  static std::vector<GrafPtr> ports;
  return ports;
}
}  // namespace

// Sets the pen to 1 by 1, patCopy and an all-ones pattern, replacing any earlier pen state.
void RegisterPort(GrafPtr port) {
  port->pen = PenState{{0, 0}, {1, 1}, patCopy, {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
  LivePorts().push_back(port);
}

void UnregisterPort(GrafPtr port) {
  auto& ports = LivePorts();
  ports.erase(std::remove(ports.begin(), ports.end(), port), ports.end());
  // Without this, later drawing calls would go through a pointer to a deleted port.
  if (Ui().currentPort == port) Ui().currentPort = nullptr;
}

// Matches by address, not content: a caller's copy of a port's BitMap gives nullptr.
GrafPtr PortOfBitMap(const BitMap* bits) {
  for (GrafPtr p : LivePorts())
    if (&p->bits == bits) return p;
  return nullptr;
}

void AttachPixels(GrafPtr port, Ptr base, SInt32 rowBytes, const Rect& bounds) {
  port->bits = BitMap{base, rowBytes, bounds};
  port->pixmap = PixMap{base, rowBytes, bounds, 32};
  // GetPortPixMap hands out this field's address as the handle, so the handle lasts only as long
  // as the port and the port must stay in place.
  port->pixmapPtr = &port->pixmap;
  port->portRect = bounds;
}

}  // namespace ui

using ui::Ui;

void GetPort(GrafPtr* port) {
  if (port) *port = Ui().currentPort;
}
void SetPort(GrafPtr port) { Ui().currentPort = port; }

// The device is the main one, whatever was passed to SetGWorld.
void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = Ui().currentPort;
  if (device) *device = GetMainDevice();
}
void SetGWorld(CGrafPtr port, GDHandle /*device*/) { Ui().currentPort = port; }

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) { return port ? &port->bits : nullptr; }
PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? &port->pixmapPtr : nullptr; }

// Leaves the point unchanged when the current port has no window, as in an off-screen world.
void LocalToGlobal(Point* pt) {
  GrafPtr port = Ui().currentPort;
  if (pt && port && port->window) *pt = ui::ToGlobal(port->window, *pt);
}

void GlobalToLocal(Point* pt) {
  GrafPtr port = Ui().currentPort;
  if (pt && port && port->window) *pt = ui::ToLocal(port->window, *pt);
}

void RGBForeColor(const RGBColor* color) {
  if (Ui().currentPort && color) Ui().currentPort->fg = *color;
}
void RGBBackColor(const RGBColor* color) {
  if (Ui().currentPort && color) Ui().currentPort->bg = *color;
}
void GetForeColor(RGBColor* color) {
  if (color) *color = Ui().currentPort ? Ui().currentPort->fg : RGBColor{0, 0, 0};
}

// Without a current port the caller's state stays unwritten.
void GetPenState(PenState* state) {
  if (state && Ui().currentPort) *state = Ui().currentPort->pen;
}
void SetPenState(const PenState* state) {
  if (state && Ui().currentPort) Ui().currentPort->pen = *state;
}
