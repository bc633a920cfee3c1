// The field accessors of record views: a view holds one address `a`; each field macro gives
// a getter and a setter at a fixed offset. Include this at the top of a file of views and
// "model/record_fields_end.h" at its end, so that the macros stay inside such files.
// The file is included again by every file of views (no include guard); Rd8 and the other
// accessors of model/space.h must be declared before it.
#define VK_FIELD8(name, off)                      \
  uint8_t name() const { return Rd8(a + (off)); } \
  void set_##name(uint8_t v) const { Wr8(a + (off), v); }
#define VK_FIELD16(name, off)                       \
  uint16_t name() const { return Rd16(a + (off)); } \
  void set_##name(uint16_t v) const { Wr16(a + (off), v); }
#define VK_FIELD32(name, off)                       \
  uint32_t name() const { return Rd32(a + (off)); } \
  void set_##name(uint32_t v) const { Wr32(a + (off), v); }
#define VK_FIELDADDR(name, off)                   \
  static constexpr uint32_t name##Offset = (off); \
  Addr name##Addr() const { return a + (off); }
