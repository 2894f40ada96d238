;;; readme_eglot.el --- the README's eglot configuration, in batch mode -*- lexical-binding: t -*-
;; Loads the configuration from the file SARVIK_SNIPPET names, then visits every Intel HEX file
;; of SARVIK_FILES (separated by spaces): each must take intel-hex-mode and get its 5 diagnostics
;; from the server eglot starts. Exits with status 1 on any failure.

(require 'package)
(package-initialize)
(require 'eglot)
(require 'flymake)

(load (getenv "SARVIK_SNIPPET") nil t)

(defun sarvik-fail (format &rest args)
  (princ (concat "FAIL: " (apply #'format format args) "\n") #'external-debugging-output)
  (kill-emacs 1))

(defun sarvik-wait (predicate)
  "Waits up to 10 seconds for PREDICATE to hold, handling the server's messages meanwhile."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(dolist (file (split-string (getenv "SARVIK_FILES")))
  (find-file file)
  (unless (eq major-mode 'intel-hex-mode)
    (sarvik-fail "%s: mode %s" file major-mode))
  ;; eglot-ensure connects once the command that visited the file ends, and Flymake starts once
  ;; the buffer is shown; batch mode has neither a command loop nor windows, so both are played
  ;; here.
  (run-hooks 'post-command-hook)
  (run-hooks 'window-configuration-change-hook)
  (unless (sarvik-wait (lambda () (= (length (flymake-diagnostics)) 5)))
    (sarvik-fail "%s: %d diagnostics, expected 5" file (length (flymake-diagnostics)))))
(eglot-shutdown (eglot-current-server))
(princ "eglot: the README configuration checks every file type\n")
(kill-emacs 0)
