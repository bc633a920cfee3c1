;;; vesk.el --- VESK programs in Emacs, with the language server vesk-lsp through eglot

;; Load it from your init file:  (load "/path/to/editors/emacs/vesk.el")
;; .vkp and .vkg files open in `vesk-mode'; M-x eglot (or `eglot-ensure', below) starts
;; vesk-lsp for them: diagnostics through Flymake, hover in the echo area, M-. for the
;; definitions of a call, a constant or a domain, imenu for the document's symbols, and
;; completion-at-point.  `vesk-lsp-command' names the server when it is not on the PATH.

;;; Code:

(require 'eglot)

(defgroup vesk nil "VESK logic programs." :group 'languages)

(defcustom vesk-lsp-command '("vesk-lsp")
  "The command that starts the VESK language server."
  :type '(repeat string))

(defvar vesk-mode-syntax-table
  (let ((table (make-syntax-table)))
    (modify-syntax-entry ?_ "_" table)
    (modify-syntax-entry ?' "\"" table)
    (modify-syntax-entry ?/ ". 124b" table)
    (modify-syntax-entry ?* ". 23" table)
    (modify-syntax-entry ?\n "> b" table)
    table)
  "Syntax of VESK texts: quoted atoms, // and /* */ comments.")

;;;###autoload
(define-derived-mode vesk-mode prog-mode "VESK"
  "Major mode for VESK programs (.vkp) and goals (.vkg)."
  (setq-local comment-start "// ")
  (setq-local comment-end ""))

;;;###autoload
(add-to-list 'auto-mode-alist '("\\.vk[pg]\\'" . vesk-mode))

(add-to-list 'eglot-server-programs
             `(vesk-mode . ,(lambda (&rest _) vesk-lsp-command)))

(add-hook 'vesk-mode-hook #'eglot-ensure)

(provide 'vesk)
;;; vesk.el ends here
