create table public.reading(id integer primary key,
                            flags bit(8),
                            mask varbit(8),
                            taken timestamp,
                            taken_tz timestamptz(3),
                            at_time time,
                            span interval,
                            term interval,
                            marks timestamp[]);
insert into public.reading(id, flags, mask, taken, taken_tz, at_time, span, term, marks) values
    (1, B'10100101', B'101', '2026-01-02 03:04:05.678', '2026-01-02 03:04:05.678+07', '10:11:12.5',
     '1 day 02:03:04.5678', '1 year 2 mons 3 days', array['2026-01-02 03:04:05.9'::timestamp]),
    (2, null, B'', '2026-05-06 07:08:09.4', null, '23:59:59.4', '-3 hours', '5 days 04:00', null),
    (3, B'00000000', null, null, '2026-12-31 23:59:59.999+00', null, null, null, '{}');
