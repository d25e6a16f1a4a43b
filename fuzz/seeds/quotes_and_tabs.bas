65535 X
		Y
" open
'remark  PRINT
;DATA	TO
