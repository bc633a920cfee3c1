// Ends a file of record views (see record_fields.h).
#undef VK_FIELD8
#undef VK_FIELD16
#undef VK_FIELD32
#undef VK_FIELDADDR
