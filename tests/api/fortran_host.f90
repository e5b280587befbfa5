! A Fortran host of the installed library: the calls of the C host's compared
! sequence (c_host.c, compared_calls), made through the Fortran-callable forms
! on node 1, with their results written to "node-results.bin" in the same
! layout, so that the two files must be equal byte for byte.
module orventalis
  use iso_c_binding
  implicit none

  ! The Fortran-callable forms take every argument by address and no hidden
  ! string lengths: text goes as arrays of single characters.
  interface
    integer(c_int) function setCalculationMode(mode) bind(C, name="setCalculationMode")
      import :: c_int
      integer(c_int), value :: mode
    end function

    subroutine zarvosetsystemproperty(node, line) bind(C, name="zarvosetsystemproperty_")
      import :: c_int, c_char
      integer(c_int) :: node
      character(kind=c_char) :: line(*)
    end subroutine

    subroutine zarvoprocess(node, kind, pressure, bulk, constraint, temperature, names, nchar, nphases, &
                            outflag, status, props, ids) bind(C, name="zarvoprocess_")
      import :: c_int, c_double, c_char
      integer(c_int) :: node, kind, nchar, nphases, outflag, status, ids(*)
      real(c_double) :: pressure, bulk(*), constraint, temperature, props(*)
      character(kind=c_char) :: names(*)
    end subroutine

    subroutine zarvosaturationstate(node, pressure, bulk, temperature, names, nchar, nphases, props, ids) &
        bind(C, name="zarvosaturationstate_")
      import :: c_int, c_double, c_char
      integer(c_int) :: node, nchar, nphases, ids(*)
      real(c_double) :: pressure, bulk(*), temperature, props(*)
      character(kind=c_char) :: names(*)
    end subroutine

    subroutine zarvogetphasenames(names, nchar, nphases, ids) bind(C, name="zarvogetphasenames_")
      import :: c_int, c_char
      integer(c_int) :: nchar, nphases, ids(*)
      character(kind=c_char) :: names(*)
    end subroutine

    subroutine zarvogetendmemberproperties(phase, t, p, bulk, names, nchar, n, props) &
        bind(C, name="zarvogetendmemberproperties_")
      import :: c_int, c_double, c_char
      character(kind=c_char) :: phase(*), names(*)
      real(c_double) :: t, p, bulk(*), props(*)
      integer(c_int) :: nchar, n
    end subroutine

    subroutine zarvogetoxideproperties(phase, t, p, bulk, names, nchar, n, props) &
        bind(C, name="zarvogetoxideproperties_")
      import :: c_int, c_double, c_char
      character(kind=c_char) :: phase(*), names(*)
      real(c_double) :: t, p, bulk(*), props(*)
      integer(c_int) :: nchar, n
    end subroutine

    subroutine zarvogetphaseproperties(phase, t, p, bulk, props) bind(C, name="zarvogetphaseproperties_")
      import :: c_double, c_char
      character(kind=c_char) :: phase(*)
      real(c_double) :: t, p, bulk(*), props(*)
    end subroutine

    subroutine zarvogetmolarproperties(phase, t, p, moles, props) bind(C, name="zarvogetmolarproperties_")
      import :: c_double, c_char
      character(kind=c_char) :: phase(*)
      real(c_double) :: t, p, moles(*), props(*)
    end subroutine
  end interface

contains

  ! A Fortran string as the NUL-terminated text the library reads.
  function c_text(text) result(out)
    character(len=*), intent(in) :: text
    character(kind=c_char) :: out(len_trim(text) + 1)
    integer :: k
    do k = 1, len_trim(text)
      out(k) = text(k:k)
    end do
    out(len_trim(text) + 1) = c_null_char
  end function
end module

program fortran_host
  use orventalis
  implicit none
  integer, parameter :: nc = 19, row = nc + 14, width = 32, slots = 64
  integer, parameter :: sio2 = 1, feo = 6, mgo = 8
  real(c_double), parameter :: morb(nc) = [50.81d0, 1.85d0, 14.06d0, 0d0, 0d0, 11.84d0, 0.22d0, 6.71d0, 0d0, &
                                           0d0, 11.12d0, 2.62d0, 0.19d0, 0.20d0, 0d0, 0d0, 0d0, 0d0, 0d0]
  character(kind=c_char) :: names(width * slots)
  real(c_double) :: rows(row * slots), sat((nc + 1) * slots), values(4 * 20), bulk(nc), grams(nc)
  real(c_double) :: t, p, t1, constraint, prop(row), olivine(6)
  integer(c_int) :: ids(slots), n, node, kind, nchar, outflag, status, step
  integer :: u, failures

  failures = 0
  if (setCalculationMode(1) /= 1) call fail('the calculation mode was not set')
  open (newunit=u, file='node-results.bin', access='stream', form='unformatted', status='replace')

  node = 1
  nchar = width
  call zarvosetsystemproperty(node, c_text('Log fO2 Path: FMQ'))
  call zarvosetsystemproperty(node, c_text('Mode: Fractionate Solids'))

  ! One equilibrium, then the cooling path fractionating the crystals.
  bulk = morb
  t = 1473.15d0
  p = 1000d0
  kind = 1
  do step = 0, 3
    if (step > 0) t = t - 20d0
    outflag = merge(0, 1, step == 0)
    constraint = 0d0
    call zarvoprocess(node, kind, p, bulk, constraint, t, names, nchar, n, outflag, status, rows, ids)
    if (status /= 0) call fail('a node calculation did not succeed')
    if (outflag /= -1) call fail('the output flag was not set to -1')
    call record(n, names, width, ids, rows, row, .true.)
  end do
  call record_values(bulk, nc)

  call zarvosaturationstate(node, p, bulk, t, names, nchar, n, sat, ids)
  call record(n, names, width, ids, sat, nc + 1, .true.)
  call zarvogetphasenames(names, nchar, n, ids)
  call record(n, names, width, ids, sat, 0, .true.)

  grams = 0d0
  grams(sio2) = 40d0
  grams(feo) = 10d0
  grams(mgo) = 50d0
  t1 = 1473.15d0
  call zarvogetendmemberproperties(c_text('olivine'), t1, p, grams, names, nchar, n, values)
  if (n /= 6) call fail('olivine has not six end members')
  call record(n, names, width, ids, values, 4, .false.)

  grams = morb
  call zarvogetoxideproperties(c_text('liquid'), t1, p, grams, names, nchar, n, values)
  call record(n, names, width, ids, values, 4, .false.)
  call record_values(grams, nc)

  grams = 0d0
  grams(sio2) = 60.0843d0
  call zarvogetphaseproperties(c_text('quartz'), t1, p, grams, prop)
  call record_values(prop, row)
  olivine = [0.01d0, 0.2d0, 0d0, 0d0, 0.01d0, 0.78d0]
  call zarvogetmolarproperties(c_text('olivine'), t1, p, olivine, prop)
  call record_values(prop, row)

  close (u)
  print '(i0, a)', failures, ' failed checks'
  if (failures /= 0) error stop 1

contains

  subroutine fail(what)
    character(len=*), intent(in) :: what
    failures = failures + 1
    print '(2a)', 'FAILED: ', what
  end subroutine

  ! The layout of c_host.c's record_slots: the count, per slot the name (cut
  ! at its first blank or NUL, NUL-padded to 32 bytes) and, with ids, its
  ! identifier; then the values.
  subroutine record(n, text, w, ids, values, perRow, withIds)
    integer(c_int), intent(in) :: n, w, ids(*), perRow
    character(kind=c_char), intent(in) :: text(*)
    real(c_double), intent(in) :: values(*)
    logical, intent(in) :: withIds
    character(len=32) :: name
    integer :: i, k
    write (u) n
    do i = 1, n
      name = repeat(c_null_char, 32)
      do k = 1, min(w, 32)
        if (text((i - 1) * w + k) == ' ' .or. text((i - 1) * w + k) == c_null_char) exit
        name(k:k) = text((i - 1) * w + k)
      end do
      write (u) name
      if (withIds) write (u) ids(i)
    end do
    if (perRow > 0) write (u) values(1:n * perRow)
  end subroutine

  subroutine record_values(values, n)
    real(c_double), intent(in) :: values(*)
    integer, intent(in) :: n
    write (u) int(n, c_int)
    write (u) values(1:n)
  end subroutine
end program
