create table public.voucher(id integer not null primary key, no integer, note text);
insert into public.voucher values (1, 100, 'a'), (2, 101, 'b');
