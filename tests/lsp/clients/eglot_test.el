;;; eglot_test.el --- Emacs' eglot against sarvik-lsp, in batch mode -*- lexical-binding: t -*-
;; Opens a file with planted faults, waits for the diagnostics eglot hands to Flymake and checks
;; each one's place and text, then applies the checksum quick fix and sees that diagnostic go.
;; Exits with status 1 on any failure.

(require 'package)
(package-initialize)
(require 'eglot)
(require 'flymake)

(define-derived-mode sarvik-hex-mode fundamental-mode "HEX")
(add-to-list 'eglot-server-programs `(sarvik-hex-mode . (,(getenv "SARVIK_LSP"))))

(defun sarvik-fail (format &rest args)
  (princ (concat "FAIL: " (apply #'format format args) "\n") #'external-debugging-output)
  (kill-emacs 1))

(defun sarvik-wait (predicate)
  "Waits up to 10 seconds for PREDICATE to hold, handling the server's messages meanwhile."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(defun sarvik-diagnostics ()
  "The buffer's diagnostics as \"LINE:COLUMN-COLUMN TYPE TEXT\", lines from 1, columns from 0."
  (sort (mapcar (lambda (d)
                  (let ((beg (flymake-diagnostic-beg d)) (end (flymake-diagnostic-end d)))
                    (format "%d:%d-%d %s %s" (line-number-at-pos beg)
                            (save-excursion (goto-char beg) (current-column))
                            (save-excursion (goto-char end) (current-column))
                            (flymake-diagnostic-type d) (flymake-diagnostic-text d))))
                (flymake-diagnostics))
        #'string<))

(let* ((file (getenv "SARVIK_FIXTURE"))
       (copy (make-temp-file "sarvik-eglot" nil ".hex")))
  (copy-file file copy t)
  (find-file copy)
  (sarvik-hex-mode)
  (condition-case failure
      (apply #'eglot (eglot--guess-contact))
    (error (sarvik-fail "eglot did not start: %S" failure)))
  (unless (sarvik-wait (lambda () (= (length (flymake-diagnostics)) 5)))
    (sarvik-fail "expected 5 diagnostics, got %S" (sarvik-diagnostics)))
  (let ((expected
         ;; Emacs counts columns in characters: Ж is one.
         '("1:41-43 eglot-error sarvik [checksum]: ОШИБКА! Cтрока 1: не совпадает контрольная сумма (40)."
           "2:2-3 eglot-error sarvik [not-hex-digit]: ОШИБКА! Строка 2, символ 3: \"G\" - не шестнадцатиричная цифра."
           "2:5-6 eglot-error sarvik [not-hex-digit]: ОШИБКА! Строка 2, символ 6: \" \" - не шестнадцатиричная цифра."
           "3:0-1 eglot-error sarvik [no-colon]: ОШИБКА! Строка 3: без начального двоеточия."
           "4:7-9 eglot-note sarvik [end-of-file]: Информация. Строка 4 - признак конца файла.")))
    (unless (equal (sarvik-diagnostics) expected)
      (sarvik-fail "diagnostics differ: %S" (sarvik-diagnostics))))
  (goto-char (point-min))
  (forward-char 3)
  (let* ((server (eglot-current-server))
         (actions (jsonrpc-request
                   server :textDocument/codeAction
                   (list :textDocument (eglot--TextDocumentIdentifier)
                         :range (list :start (eglot--pos-to-lsp-position (point))
                                      :end (eglot--pos-to-lsp-position (point)))
                         :context (list :diagnostics []))))
         (fix (seq-find (lambda (a) (equal (plist-get a :title) "Исправить контрольную сумму"))
                        actions)))
    (unless fix (sarvik-fail "no checksum fix in %S" actions))
    (eglot--apply-workspace-edit (plist-get fix :edit)))
  (unless (equal (buffer-substring (point-min) (line-end-position))
                 ":10010000214601360121470136007EFE09D2190140")
    (sarvik-fail "the fix did not change the checksum"))
  (eglot--signal-textDocument/didChange)
  (unless (sarvik-wait (lambda () (= (length (flymake-diagnostics)) 4)))
    (sarvik-fail "the checksum diagnostic stayed: %S" (sarvik-diagnostics)))
  (set-buffer-modified-p nil)
  (eglot-shutdown (eglot-current-server))
  (delete-file copy)
  (princ "eglot: diagnostics and quick fix as expected\n")
  (kill-emacs 0))
