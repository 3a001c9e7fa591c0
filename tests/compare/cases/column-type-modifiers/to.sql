-- Modifiers that only the printed type holds: bit lengths, fractional seconds, interval
-- fields. A new table takes them all; the table holding rows changes some of them.
create table public.reading(id integer primary key,
                            flags bit(8),
                            mask varbit(16),
                            taken timestamp(0),
                            taken_tz timestamptz(6),
                            at_time time(0),
                            span interval(2),
                            term interval year to month,
                            marks timestamp(0)[]);
create table public.stamp(id integer primary key,
                          b bit(24) not null default B'101010101010101010101010',
                          v varbit(8),
                          ts timestamp(0),
                          tz timestamptz(3),
                          tm time(0),
                          ttz timetz(2),
                          iv interval(2),
                          ym interval year to month,
                          ds interval day to second(3),
                          tsa timestamp(0)[]);
