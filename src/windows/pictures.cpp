// Embeds the files of assets/ as read-only data. VELLMOOR_ASSET_DIR is set
// by the build; the build also makes this file depend on every asset.
#include "pictures.h"

#define VM_STR2(x) #x
#define VM_STR(x) VM_STR2(x)
#define VM_SYM(name) VM_STR(__USER_LABEL_PREFIX__) #name

#if defined(_WIN32)
#define VM_RODATA ".section .rdata,\"dr\"\n"
#else
#define VM_RODATA ".section .rodata\n"
#endif

#define VM_EMBED(name, file)                               \
    __asm__(VM_RODATA                                      \
            ".global " VM_SYM(name##_begin) "\n"           \
            ".global " VM_SYM(name##_end) "\n"             \
            ".balign 16\n" VM_SYM(name##_begin) ":\n"      \
            ".incbin \"" VELLMOOR_ASSET_DIR "/" file "\"\n" \
            VM_SYM(name##_end) ":\n"                       \
            ".byte 0\n"                                    \
            ".text\n");

VM_EMBED(vellmoor_start_mask, "start_mask.bmp")
VM_EMBED(vellmoor_game_mask, "game_mask.bmp")
VM_EMBED(vellmoor_start_background, "start_background.bmp")
VM_EMBED(vellmoor_start_icon, "start_icon.ico")
VM_EMBED(vellmoor_enter_face1, "enter_face1.bmp")
VM_EMBED(vellmoor_enter_face2, "enter_face2.bmp")
VM_EMBED(vellmoor_frame, "frame.bmp")
VM_EMBED(vellmoor_close_face1, "close_face1.jpg")
VM_EMBED(vellmoor_close_face2, "close_face2.jpg")
