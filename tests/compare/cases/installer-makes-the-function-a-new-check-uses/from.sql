create table partner (id integer primary key, tax_code text, name text not null);
insert into partner values (1, '0101234567', 'Công ty A'), (2, null, 'Công ty B');
