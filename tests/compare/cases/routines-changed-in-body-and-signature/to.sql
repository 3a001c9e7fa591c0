create table stock_line (id integer primary key, qty numeric not null, price numeric not null, note text);

create function line_value(q numeric, p numeric) returns numeric
    language sql immutable as $$ select round(q * p, 2) $$;
create index stock_line_value_ix on stock_line (line_value(qty, price));
create function not_negative(x numeric) returns boolean language sql immutable as $$ select x >= 0 and x < 1e9 $$;
alter table stock_line add constraint stock_line_qty_check check (not_negative(qty));

create function rounded(x numeric) returns bigint language sql immutable as $$ select round(x, 0)::bigint $$;
create view stock_value as select id, rounded(qty * price) as amount from stock_line;
create function near(a numeric, b numeric) returns boolean language sql immutable as $$ select abs(a - b) < 0.5 $$;
create operator public.=~= (procedure = near, leftarg = numeric, rightarg = numeric);

create function note_or(t text, otherwise text) returns text language sql immutable as $$ select coalesce(t, otherwise) $$;
alter table stock_line alter column note set default note_or(null, 'none');

create function twice(x integer) returns integer language sql as $$ select 2 * x $$;

-- New: a procedure, and a function with a standard SQL body that reads a new table.
create procedure restock(n numeric) language plpgsql as $$ begin update stock_line set qty = qty + n; end $$;
create table stock_move (id integer primary key, line_id integer not null, qty numeric not null);
create function moved(line integer) returns numeric language sql stable
begin atomic
    select coalesce(sum(qty), 0) from stock_move where line_id = line;
end;
