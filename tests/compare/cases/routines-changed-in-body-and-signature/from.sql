create table stock_line (id integer primary key, qty numeric not null, price numeric not null, note text);
insert into stock_line values (1, 2, 10.5, 'a'), (2, 3, 7.25, null);

-- Changed in body only: the index and check over it stay.
create function line_value(q numeric, p numeric) returns numeric
    language sql immutable as $$ select q * p $$;
create index stock_line_value_ix on stock_line (line_value(qty, price));
create function not_negative(x numeric) returns boolean language sql immutable as $$ select x >= 0 $$;
alter table stock_line add constraint stock_line_qty_check check (not_negative(qty));

-- The result type changes: the view, the default and the operator over it go and come back.
create function rounded(x numeric) returns numeric language sql immutable as $$ select round(x, 0) $$;
create view stock_value as select id, rounded(qty * price) as amount from stock_line;
create function near(a numeric, b numeric) returns boolean language sql immutable as $$ select abs(a - b) < 1 $$;
create operator public.=~= (procedure = near, leftarg = numeric, rightarg = numeric);

-- An input argument renamed: made again.
create function note_or(t text, fallback text) returns text language sql immutable as $$ select coalesce(t, fallback) $$;
alter table stock_line alter column note set default note_or(null, 'none');

-- Only here: dropped; an overload the master keeps stays.
create function obsolete(x integer) returns integer language plpgsql as $$ begin return x; end $$;
create function twice(x integer) returns integer language sql as $$ select 2 * x $$;
create function twice(x bigint) returns bigint language sql as $$ select 2 * x $$;
