; Script-Fu helpers of the GIMP 3 bridge's tests (GIMP 3's procedure
; database). A test's script loads this file, opens the results file, calls
; run-case once per case and then close-results. Each case writes one line:
;   NAME ok SELECTED X Y WIDTH HEIGHT OFFSET-X OFFSET-Y
; (whether the selection meets the layer, the rectangle to filter in the
; layer's coordinates, and the layer's offsets), or
;   NAME error MESSAGE...
; A case that fails leaves the others to run.

(define results-port #f)
(define (open-results file) (set! results-port (open-output-file file)))
(define (close-results) (close-output-port results-port))
(define (report . words)
  (for-each (lambda (w) (display w results-port) (display " " results-port)) words)
  (newline results-port))

(define last-error "")
(define (record-error . args)
  (set! last-error
        (apply string-append (map (lambda (a) (if (string? a) (string-append a " ") "")) args)))
  (if (more-handlers?)
      ((pop-handler))
      (begin (display last-error) (newline) (gimp-quit 1))))
(set! *error-hook* record-error)

(define (layer-of image) (vector-ref (car (gimp-image-get-selected-layers image)) 0))

; Each file is loaded once and every case works on a duplicate.
(define loaded (list))
(define (image-of file)
  (let ((known (assoc file loaded)))
    (if known
        (car (gimp-image-duplicate (cdr known)))
        (let ((image (car (gimp-file-load RUN-NONINTERACTIVE file))))
          (set! loaded (cons (cons file image) loaded))
          (car (gimp-image-duplicate image))))))

; PNG at the image's own integer depth, with the colours of transparent
; pixels kept.
(define (save-png image file)
  (file-png-export #:run-mode RUN-NONINTERACTIVE #:image image #:file file #:save-transparent TRUE
                   #:compression 1))

; The layer moved by (ox, oy) inside a larger canvas.
(define (offset-layer image ox oy)
  (if (or (> ox 0) (> oy 0))
      (gimp-image-resize image (+ (car (gimp-image-get-width image)) ox 8)
                         (+ (car (gimp-image-get-height image)) oy 8) ox oy)))

; Selection kinds: 0 none, 1 a rectangle, 2 a feathered ellipse. In image
; coordinates.
(define (select image kind)
  (gimp-context-set-feather (if (= kind 2) TRUE FALSE))
  (gimp-context-set-feather-radius 12 12)
  (cond ((= kind 1) (gimp-image-select-rectangle image CHANNEL-OP-REPLACE 9 7 33 21))
        ((= kind 2) (gimp-image-select-ellipse image CHANNEL-OP-REPLACE 6 4 40 30))))

; Writes the selection as a grey PNG of the image's size: the weights GIMP
; blends with.
(define (save-selection image file)
  (let* ((channel (car (gimp-selection-save image)))
         (copy (car (gimp-image-new (car (gimp-image-get-width image)) (car (gimp-image-get-height image)) GRAY)))
         (layer (car (gimp-layer-new-from-drawable channel copy))))
    (gimp-image-insert-layer copy layer 0 0)
    (save-png copy file)
    (gimp-image-delete copy)
    (gimp-image-remove-channel image channel)))

(define (report-ok name bounds offsets)
  (report name "ok" (if (list-ref bounds 0) 1 0) (list-ref bounds 1) (list-ref bounds 2) (list-ref bounds 3)
          (list-ref bounds 4) (car offsets) (cadr offsets)))

; Takes the image of the file in, converts it to precision (0: as loaded),
; prepares the layer and the selection, calls (run image layer), converts the
; image back to 16-bit non-linear when it was converted, saves the layer to
; out and, when mask is not "", the selection to mask.
(define (run-case name in out mask kind ox oy precision run)
  (set! last-error "")
  (catch (report name "error" last-error)
    (let* ((image (image-of in))
           (layer (layer-of image)))
      (if (> precision 0) (gimp-image-convert-precision image precision))
      (offset-layer image ox oy)
      (select image kind)
      (if (> (string-length mask) 0) (save-selection image mask))
      (let ((bounds (gimp-drawable-mask-intersect layer))
            (offsets (gimp-drawable-get-offsets layer)))
        (run image layer)
        (if (> precision 0) (gimp-image-convert-precision image PRECISION-U16-NON-LINEAR))
        (gimp-selection-none image)
        ; The layer alone: the canvas cut back to it.
        (gimp-image-resize-to-layers image)
        (save-png image out)
        (report-ok name bounds offsets))
      (gimp-image-delete image))))

(define (filter-with w1 w2 gain)
  (lambda (image layer)
    (plug-in-difference-of-gaussians #:run-mode RUN-NONINTERACTIVE #:image image #:drawables (vector layer)
                                     #:first-width w1 #:second-width w2 #:gain gain)))
(define (filter-in-mode mode)
  (lambda (image layer)
    (plug-in-difference-of-gaussians #:run-mode mode #:image image #:drawables (vector layer))))

; A cancelled call is an error to Script-Fu; the image is saved all the same.
(define (filter-cancelled image layer)
  (catch #f ((filter-in-mode RUN-INTERACTIVE) image layer)))

(define (write-file file text)
  (let ((port (open-output-file file)))
    (display text port)
    (close-output-port port)))
