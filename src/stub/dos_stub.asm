; The DOS program at the front of the Windows stub: run outside Windows, it
; prints two lines and ends. Built with "nasm -f bin" into a complete MZ
; executable of its own; tools/peimage puts it in front of the PE headers
; and fills in e_lfanew (at 3Ch), the offset of those headers.
;
; DOS loads only the bytes the header counts (the last page's bytes and the
; page count), so the PE image that follows is never loaded under DOS. The
; print-string service (int 21h, AH = 09h) stops at the "$"; the two lines
; are separated by CR LF and no line break follows the second.
bits 16
org 0

header:
        db 'MZ'
        dw image_length % 512       ; bytes in the last 512-byte page
        dw (image_length + 511) / 512  ; pages, the last one counted
        dw 0                        ; relocations
        dw header_length / 16       ; header size in paragraphs
        dw 0                        ; extra paragraphs needed
        dw 0xFFFF                   ; extra paragraphs wanted
        dw 0                        ; initial SS, relative to the load module
        dw 0x00B8                   ; initial SP
        dw 0                        ; checksum
        dw 0                        ; initial IP
        dw 0                        ; initial CS, relative to the load module
        dw 0x0040                   ; offset of the relocation table
        dw 0                        ; overlay number
        times 0x3C - ($ - header) db 0
        dd 0                        ; e_lfanew: the PE headers' offset
header_length equ $ - header

; The load module starts here, at CS:0000.
code:
        push cs
        pop ds
        mov dx, message - code
        mov ah, 0x09                ; print the string at DS:DX up to "$"
        int 0x21
        mov ax, 0x4C01              ; end the program, exit code 1
        int 0x21

message:
        db "This is a Windows self-extracting ZIP file.  You can run it from", 13, 10
        db "Windows or unzip it with a utility like Orvane or PKUNZIP.$"

image_length equ $ - header
