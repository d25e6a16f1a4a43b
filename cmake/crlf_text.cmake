# Copies the text file crlf_in to crlf_out with CR LF line ends, as Windows's
# own editors expect them. Included with both set, or run as
#   cmake -Dcrlf_in=... -Dcrlf_out=... -P cmake/crlf_text.cmake
file(READ "${crlf_in}" crlf_text)
string(REPLACE "\r\n" "\n" crlf_text "${crlf_text}")
string(REPLACE "\n" "\r\n" crlf_text "${crlf_text}")
file(WRITE "${crlf_out}" "${crlf_text}")
