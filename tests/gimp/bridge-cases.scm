; Script-Fu helpers of the GIMP bridge's tests. A test's own script loads this
; file, sets results-file, calls the helpers once per case and then
; close-results. Each case writes one line to the results file:
;   NAME ok SELECTED X Y WIDTH HEIGHT OFFSET-X OFFSET-Y
; (whether the selection meets the layer, the rectangle to filter in the
; layer's coordinates, and the layer's offsets)
;   NAME error MESSAGE...
; A case that fails leaves the others to run.

(define results-port #f)
(define (open-results file) (set! results-port (open-output-file file)))
(define (close-results) (close-output-port results-port))
(define (report . words)
  (for-each (lambda (w) (display w results-port) (display " " results-port)) words)
  (newline results-port))

; The message of the last error, caught by catch below.
(define last-error "")
(define (record-error . args)
  (set! last-error
        (apply string-append (map (lambda (a) (if (string? a) (string-append a " ") "")) args)))
  (if (more-handlers?)
      ((pop-handler))
      (begin (display last-error) (newline) (gimp-quit 1))))
(set! *error-hook* record-error)

(define (load-image file) (car (gimp-file-load RUN-NONINTERACTIVE file file)))

; Each file is loaded once (loading starts a plug-in, which is slow) and
; every case works on a duplicate.
(define loaded (list))
(define (image-of file)
  (let ((known (assoc file loaded)))
    (if known
        (car (gimp-image-duplicate (cdr known)))
        (let ((image (load-image file)))
          (set! loaded (cons (cons file image) loaded))
          (car (gimp-image-duplicate image))))))

; PNG with the colours of transparent pixels kept, at the image's own depth.
(define (save-png image drawable file)
  (file-png-save2 RUN-NONINTERACTIVE image drawable file file 0 9 0 0 0 0 0 0 1))

; The layer moved by (ox, oy) inside a larger canvas.
(define (offset-layer image ox oy)
  (if (or (> ox 0) (> oy 0))
      (gimp-image-resize image (+ (car (gimp-image-width image)) ox 8)
                         (+ (car (gimp-image-height image)) oy 8) ox oy)))

; Selection kinds: 0 none, 1 a rectangle, 2 a feathered ellipse, 3 a
; rectangle beside the layer (for a layer with offsets). In image coordinates.
(define (select image kind)
  (gimp-context-set-feather (if (= kind 2) TRUE FALSE))
  (gimp-context-set-feather-radius 12 12)
  (cond ((= kind 1) (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 9 7 33 21))
        ((= kind 2) (gimp-image-select-ellipse image CHANNEL-OP-REPLACE 6 4 40 30))
        ((= kind 3) (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 0 0 4 4))))

; Writes the selection as a grey PNG of the image's size: the weights GIMP
; blends with. The selection is saved to a channel, copied with nothing
; selected, and put back.
(define (save-selection image file)
  (let ((channel (car (gimp-selection-save image))))
    (gimp-selection-none image)
    (gimp-edit-copy channel)
    (gimp-context-set-feather FALSE)
    (gimp-image-select-item image CHANNEL-OP-REPLACE channel)
    (gimp-image-remove-channel image channel)
    (let ((copy (car (gimp-edit-paste-as-new-image))))
      (save-png copy (car (gimp-image-get-active-drawable copy)) file)
      (gimp-image-delete copy))))

(define (report-ok name layer bounds)
  (let ((offsets (gimp-drawable-offsets layer)))
    (report name "ok" (list-ref bounds 0) (list-ref bounds 1) (list-ref bounds 2) (list-ref bounds 3)
            (list-ref bounds 4) (car offsets) (cadr offsets))))

; Takes the image of the file in, prepares the layer and the selection, calls
; (run image layer), saves the layer to out and, when mask is not "", the
; selection to mask.
(define (run-case name in out mask kind ox oy run)
  (set! last-error "")
  (catch (report name "error" last-error)
    (let* ((image (image-of in))
           (layer (car (gimp-image-get-active-layer image))))
      (offset-layer image ox oy)
      (select image kind)
      (if (> (string-length mask) 0) (save-selection image mask))
      (let ((bounds (gimp-drawable-mask-intersect layer)))
        (run image layer)
        (save-png image layer out)
        (report-ok name layer bounds))
      (gimp-image-delete image))))

(define (filter-with w1 w2 gain)
  (lambda (image layer)
    (plug-in-difference-of-gaussians RUN-NONINTERACTIVE image layer w1 w2 gain)))
(define (filter-with-last-values image layer)
  (plug-in-difference-of-gaussians RUN-WITH-LAST-VALS image layer 0 0 0))

(define (write-file file text)
  (let ((port (open-output-file file)))
    (display text port)
    (close-output-port port)))

; An interactive call on an image shown in a display, as from GIMP's menu:
; the dialog runs from the dialog script, which is written to dialog-file
; first (the bridge reads it at each call).
(define (run-interactive name in out dialog-file dialog-text)
  (set! last-error "")
  (catch (report name "error" last-error)
    (write-file dialog-file dialog-text)
    (let* ((image (image-of in))
           (layer (car (gimp-image-get-active-layer image)))
           (display (car (gimp-display-new image))))
      (plug-in-difference-of-gaussians RUN-INTERACTIVE image layer 0 0 0)
      (save-png image layer out)
      (report-ok name layer (gimp-drawable-mask-intersect layer))
      (gimp-display-delete display))))

; Shows the image of the file in a display and waits (at most some minutes)
; until someone has changed it from GIMP's menus, then saves the layer.
(define (run-from-menu name in out)
  (set! last-error "")
  (catch (report name "error" last-error)
    (let* ((image (image-of in))
           (layer (car (gimp-image-get-active-layer image)))
           (display (car (gimp-display-new image))))
      (gimp-image-clean-all image)
      (gimp-displays-flush)
      (let wait ((polls 0))
        (if (and (= (car (gimp-image-is-dirty image)) 0) (< polls 3000000))
            (wait (+ polls 1))))
      (save-png image layer out)
      (report name (if (= (car (gimp-image-is-dirty image)) 0) "unchanged" "ok"))
      (gimp-display-delete display))))
